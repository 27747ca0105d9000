// The product definition: stable from call to call, pointing at the embedded
// pictures, with controls that fit the artwork and the window size it gives.
#include "OrvandelDefinition.h"
#include "OrvandelDSP.h"
#include "PedalPluginProcessor.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    void expectEqualKnobs (const std::vector<KnobPlacement>& a, const std::vector<KnobPlacement>& b)
    {
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
        {
            SCOPED_TRACE (a[i].parameterId);
            EXPECT_EQ (a[i].parameterId, b[i].parameterId);
            EXPECT_EQ (a[i].centreX, b[i].centreX);
            EXPECT_EQ (a[i].centreY, b[i].centreY);
            EXPECT_EQ (a[i].sweepDegrees, b[i].sweepDegrees);
            EXPECT_EQ (a[i].centreAngleDegrees, b[i].centreAngleDegrees);
        }
    }

    void expectEqualFootSwitches (const std::vector<FootSwitchPlacement>& a, const std::vector<FootSwitchPlacement>& b)
    {
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ (a[i].parameterId, b[i].parameterId);
            EXPECT_EQ (a[i].centreX, b[i].centreX);
            EXPECT_EQ (a[i].centreY, b[i].centreY);
            EXPECT_EQ (a[i].radius, b[i].radius);
            EXPECT_EQ (a[i].ledCentreX, b[i].ledCentreX);
            EXPECT_EQ (a[i].ledCentreY, b[i].ledCentreY);
            EXPECT_EQ (a[i].ledRadius, b[i].ledRadius);
            EXPECT_EQ (a[i].ledShadeColour, b[i].ledShadeColour);
            EXPECT_EQ (a[i].ledLensColour, b[i].ledLensColour);
            EXPECT_EQ (a[i].ledLensRadius, b[i].ledLensRadius);
        }
    }

    void expectEqualLevers (const std::vector<LeverSwitchPlacement>& a, const std::vector<LeverSwitchPlacement>& b)
    {
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ (a[i].parameterId, b[i].parameterId);
            EXPECT_EQ (a[i].hitArea, b[i].hitArea);
            EXPECT_EQ (a[i].spriteArea, b[i].spriteArea);
            EXPECT_EQ (a[i].spriteImageData, b[i].spriteImageData);
            EXPECT_EQ (a[i].spriteImageSize, b[i].spriteImageSize);
            EXPECT_EQ (a[i].numPositions, b[i].numPositions);
        }
    }

    void expectEqualParameters (const std::vector<ParameterDescription>& a, const std::vector<ParameterDescription>& b)
    {
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
        {
            SCOPED_TRACE (a[i].id);
            EXPECT_EQ (a[i].id, b[i].id);
            EXPECT_EQ (a[i].name, b[i].name);
            EXPECT_EQ (a[i].defaultValue, b[i].defaultValue);
            EXPECT_EQ (a[i].isToggle, b[i].isToggle);
            EXPECT_EQ (a[i].choices, b[i].choices);
        }
    }

    TEST (OrvandelDefinition, TwoCallsGiveEqualRecordsOnTheEmbeddedPictures)
    {
        const auto a = makeOrvandelDefinition();
        const auto b = makeOrvandelDefinition();

        EXPECT_EQ (a.name, b.name);
        EXPECT_EQ (a.skinImageData, b.skinImageData);
        EXPECT_EQ (a.skinImageSize, b.skinImageSize);
        EXPECT_EQ (a.skinCrop, b.skinCrop);
        EXPECT_EQ (a.knobRadius, b.knobRadius);
        expectEqualKnobs (a.knobs, b.knobs);
        expectEqualFootSwitches (a.footSwitches, b.footSwitches);
        expectEqualLevers (a.levers, b.levers);
        EXPECT_EQ (a.editorWidth, b.editorWidth);
        expectEqualParameters (a.parameters, b.parameters);
        EXPECT_EQ (a.enableParameterId, b.enableParameterId);
        EXPECT_EQ (a.stereoOnly, b.stereoOnly);

        // The record refers to the embedded bytes themselves, never a copy.
        EXPECT_EQ (a.skinImageData, static_cast<const void*> (BinaryData::skin_png));
        EXPECT_EQ (a.skinImageSize, BinaryData::skin_pngSize);
        ASSERT_EQ (a.levers.size(), 1u);
        EXPECT_EQ (a.levers[0].spriteImageData, static_cast<const void*> (BinaryData::lever_png));
        EXPECT_EQ (a.levers[0].spriteImageSize, BinaryData::lever_pngSize);
    }

    TEST (OrvandelDefinition, EachEngineFactoryCallMakesAFreshOrvandelEngine)
    {
        const auto definition = makeOrvandelDefinition();
        ASSERT_TRUE (definition.createDSP);

        const auto first = definition.createDSP();
        const auto second = makeOrvandelDefinition().createDSP();
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        EXPECT_NE (first.get(), second.get());
        EXPECT_NE (dynamic_cast<OrvandelDSP*> (first.get()), nullptr);
        EXPECT_NE (dynamic_cast<OrvandelDSP*> (second.get()), nullptr);
    }

    // Every control must lie on the part of the skin the editor shows, and
    // every placement must name a parameter of the record.
    TEST (OrvandelDefinition, ControlsSitInsideTheShownSkinAndNameRealParameters)
    {
        const auto d = makeOrvandelDefinition();
        const auto crop = d.skinCrop;
        ASSERT_TRUE (juce::Rectangle<int> (0, 0, 1254, 1254).contains (crop));

        const auto hasParameter = [&d] (const juce::String& id)
        {
            return std::any_of (d.parameters.begin(), d.parameters.end(), [&id] (const auto& p) { return p.id == id; });
        };

        for (const auto& knob : d.knobs)
        {
            SCOPED_TRACE (knob.parameterId);
            EXPECT_TRUE (hasParameter (knob.parameterId));
            EXPECT_TRUE (crop.contains (juce::Rectangle<int> (knob.centreX - d.knobRadius, knob.centreY - d.knobRadius,
                                                              2 * d.knobRadius, 2 * d.knobRadius)));
        }

        for (const auto& footSwitch : d.footSwitches)
        {
            EXPECT_TRUE (hasParameter (footSwitch.parameterId));
            EXPECT_TRUE (crop.contains (juce::Rectangle<int> (footSwitch.centreX - footSwitch.radius, footSwitch.centreY - footSwitch.radius,
                                                              2 * footSwitch.radius, 2 * footSwitch.radius)));
            EXPECT_TRUE (crop.contains (juce::Point<int> (footSwitch.ledCentreX, footSwitch.ledCentreY)));
        }

        for (const auto& lever : d.levers)
        {
            EXPECT_TRUE (hasParameter (lever.parameterId));
            EXPECT_TRUE (crop.contains (lever.hitArea));
            EXPECT_TRUE (crop.contains (lever.spriteArea));
        }

        EXPECT_TRUE (hasParameter (d.enableParameterId));
    }

    TEST (OrvandelDefinition, StartsOnBetaWithTheEffectOn)
    {
        PedalPluginProcessor processor (makeOrvandelDefinition());
        auto& state = processor.getValueTreeState();

        EXPECT_EQ (state.getParameter ("mode")->getCurrentValueAsText(), "Beta");
        EXPECT_EQ (state.getRawParameterValue ("mode")->load(), 1.0f);
        EXPECT_EQ (state.getParameter ("active")->getCurrentValueAsText(), "On");
        EXPECT_EQ (state.getRawParameterValue ("active")->load(), 1.0f);
    }

    // The window keeps the crop's aspect ratio 1120:1168 at the record's width.
    TEST (OrvandelDefinition, InitialEditorIs640By667)
    {
        const auto d = makeOrvandelDefinition();
        EXPECT_EQ (d.editorWidth, 640);
        EXPECT_EQ (juce::roundToInt (d.editorWidth * d.skinCrop.getHeight() / (double) d.skinCrop.getWidth()), 667);

        PedalPluginProcessor processor (makeOrvandelDefinition());
        ASSERT_TRUE (processor.hasEditor());

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 640);
        EXPECT_EQ (editor->getHeight(), 667);
        processor.editorBeingDeleted (editor.get());
    }
}
