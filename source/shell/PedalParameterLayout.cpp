#include "PedalParameterLayout.h"

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const PedalDefinition& definition)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : definition.parameters)
    {
        const juce::ParameterID parameterId { spec.id, 1 };

        if (! spec.choices.isEmpty())
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (parameterId, spec.name, spec.choices,
                                                                      static_cast<int> (spec.defaultValue)));
        }
        else if (spec.isToggle)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (parameterId, spec.name, spec.defaultValue > 0.5f));
        }
        else
        {
            layout.add (std::make_unique<juce::AudioParameterFloat> (parameterId, spec.name,
                                                                     juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f),
                                                                     spec.defaultValue));
        }
    }

    return layout;
}
