#include "PedalParameterLayout.h"

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const PedalDefinition& definition)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& param : definition.parameters)
    {
        const juce::ParameterID parameterId { param.id, 1 };

        if (! param.choices.isEmpty())
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (parameterId, param.name, param.choices,
                                                                      static_cast<int> (param.defaultValue)));
        }
        else if (param.isToggle)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (parameterId, param.name, param.defaultValue > 0.5f));
        }
        else
        {
            layout.add (std::make_unique<juce::AudioParameterFloat> (parameterId, param.name,
                                                                     juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f),
                                                                     param.defaultValue));
        }
    }

    return layout;
}
