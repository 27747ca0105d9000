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
    // Every field of a record as one line of text, so two records compare
    // in one equality and a difference shows where it is.
    std::string describe (const PedalDefinition& d)
    {
        // List entries are written in order, so swapped knobs or parameters count as a difference
        // too. The engine factory has no text form and is tested separately below.
        juce::String text;
        auto add = [&text] (const juce::String& name, const juce::String& value) { text << name << '=' << value << '\n'; };
        // Writes the address, not the bytes behind it: two records pointing at equal but separate
        // copies of a picture would differ.
        auto pointer = [] (const void* p) { return juce::String::toHexString ((juce::pointer_sized_int) p); };

        add ("name", d.name);
        add ("skin", pointer (d.skinImageData) + "/" + juce::String (d.skinImageSize));
        add ("crop", d.skinCrop.toString());
        add ("knobRadius", juce::String (d.knobRadius));
        for (const auto& k : d.knobs)
            add ("knob", k.parameterId + " " + juce::String (k.centreX) + "," + juce::String (k.centreY) + " "
                         + juce::String (k.sweepDegrees) + " " + juce::String (k.centreAngleDegrees));
        for (const auto& f : d.footSwitches)
            add ("footSwitch", f.parameterId + " " + juce::String (f.centreX) + "," + juce::String (f.centreY) + " r"
                               + juce::String (f.radius) + " led " + juce::String (f.ledCentreX) + "," + juce::String (f.ledCentreY)
                               + " r" + juce::String (f.ledRadius) + " " + f.ledShadeColour.toString() + " "
                               + f.ledLensColour.toString() + " r" + juce::String (f.ledLensRadius));
        for (const auto& l : d.levers)
            add ("lever", l.parameterId + " " + l.hitArea.toString() + " " + l.spriteArea.toString() + " "
                          + pointer (l.spriteImageData) + "/" + juce::String (l.spriteImageSize) + " x" + juce::String (l.numPositions));
        add ("editorWidth", juce::String (d.editorWidth));
        for (const auto& p : d.parameters)
            add ("parameter", p.id + " '" + p.name + "' " + juce::String (p.defaultValue) + (p.isToggle ? " toggle " : " ")
                              + p.choices.joinIntoString ("|"));
        add ("enable", d.enableParameterId);
        add ("stereoOnly", d.stereoOnly ? "yes" : "no");
        add ("presets", pointer (d.presetData) + "/" + juce::String (d.presetDataSize));
        return text.toStdString();
    }

    TEST (OrvandelDefinition, TwoCallsGiveEqualRecordsOnTheEmbeddedPictures)
    {
        const auto a = makeOrvandelDefinition();
        const auto b = makeOrvandelDefinition();
        // On a mismatch gtest prints both texts, and the name at the start of each line tells
        // which field has changed.
        EXPECT_EQ (describe (a), describe (b));

        // The record refers to the embedded bytes themselves, never a copy.
        EXPECT_EQ (a.skinImageData, static_cast<const void*> (BinaryData::skin_png));
        EXPECT_EQ (a.skinImageSize, BinaryData::skin_pngSize);
        // Stops the test before levers[0] is read from an empty list.
        ASSERT_EQ (a.levers.size(), 1u);
        EXPECT_EQ (a.levers[0].spriteImageData, static_cast<const void*> (BinaryData::lever_png));
        EXPECT_EQ (a.levers[0].spriteImageSize, BinaryData::lever_pngSize);
        EXPECT_EQ (a.presetData, static_cast<const void*> (BinaryData::factorypresets_json));
        EXPECT_EQ (a.presetDataSize, BinaryData::factorypresets_jsonSize);
    }

    // Two processors must not share one engine, or the audio of one would run through the state of
    // the other.
    TEST (OrvandelDefinition, EachEngineFactoryCallMakesAFreshOrvandelEngine)
    {
        const auto definition = makeOrvandelDefinition();
        ASSERT_TRUE (definition.createDSP);

        // Both engines are alive when their addresses are compared. Had the first been freed
        // already, the second could have been given the same address.
        const auto first = definition.createDSP();
        const auto second = makeOrvandelDefinition().createDSP();
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        EXPECT_NE (first.get(), second.get());
        // The factory's result is used through a base pointer, so the cast is what shows the
        // concrete type: it gives null for any other engine.
        EXPECT_NE (dynamic_cast<OrvandelDSP*> (first.get()), nullptr);
        EXPECT_NE (dynamic_cast<OrvandelDSP*> (second.get()), nullptr);
    }

    // Every control must lie on the part of the skin the editor shows, and
    // every placement must name a parameter of the record.
    TEST (OrvandelDefinition, ControlsSitInsideTheShownSkinAndNameRealParameters)
    {
        const auto d = makeOrvandelDefinition();
        const auto crop = d.skinCrop;
        // The skin picture is 1254 pixels square. A crop reaching past it would make the checks
        // below meaningless, so the test ends here in that case.
        ASSERT_TRUE (juce::Rectangle<int> (0, 0, 1254, 1254).contains (crop));

        const auto hasParameter = [&d] (const juce::String& id)
        {
            return std::any_of (d.parameters.begin(), d.parameters.end(), [&id] (const auto& p) { return p.id == id; });
        };

        for (const auto& knob : d.knobs)
        {
            SCOPED_TRACE (knob.parameterId);
            EXPECT_TRUE (hasParameter (knob.parameterId));
            // Tests the square around the knob: a centre at 300 with a radius of 50 would need 250
            // to 350 to lie within the crop, on both axes.
            EXPECT_TRUE (crop.contains (juce::Rectangle<int> (knob.centreX - d.knobRadius, knob.centreY - d.knobRadius,
                                                              2 * d.knobRadius, 2 * d.knobRadius)));
        }

        for (const auto& footSwitch : d.footSwitches)
        {
            EXPECT_TRUE (hasParameter (footSwitch.parameterId));
            EXPECT_TRUE (crop.contains (juce::Rectangle<int> (footSwitch.centreX - footSwitch.radius, footSwitch.centreY - footSwitch.radius,
                                                              2 * footSwitch.radius, 2 * footSwitch.radius)));
            // For the LED only the centre has to lie within the crop; its radius is not taken into
            // account.
            EXPECT_TRUE (crop.contains (juce::Point<int> (footSwitch.ledCentreX, footSwitch.ledCentreY)));
        }

        for (const auto& lever : d.levers)
        {
            EXPECT_TRUE (hasParameter (lever.parameterId));
            EXPECT_TRUE (crop.contains (lever.hitArea));
            EXPECT_TRUE (crop.contains (lever.spriteArea));
        }

        // The parameter that switches the effect on and off is named outside the control lists, so
        // the loops above would not catch a wrong id here.
        EXPECT_TRUE (hasParameter (d.enableParameterId));
    }

    TEST (OrvandelDefinition, StartsOnBetaWithTheEffectOn)
    {
        // Checks the defaults through a real processor, so it covers both the definition and the
        // way the processor turns it into parameters.
        PedalPluginProcessor processor (makeOrvandelDefinition());
        auto& state = processor.getValueTreeState();

        EXPECT_EQ (state.getParameter ("mode")->getCurrentValueAsText(), "Beta");
        // The raw value of a choice is its index, so Beta is the second entry, counting from 0.
        // This is the number that presets and hosts work with, while the text is what the user
        // reads.
        EXPECT_EQ (state.getRawParameterValue ("mode")->load(), 1.0f);
        EXPECT_EQ (state.getParameter ("active")->getCurrentValueAsText(), "On");
        EXPECT_EQ (state.getRawParameterValue ("active")->load(), 1.0f);
    }

    // The window keeps the crop's aspect ratio 1120:1168 at the record's width.
    TEST (OrvandelDefinition, InitialEditorIs640By667)
    {
        const auto d = makeOrvandelDefinition();
        EXPECT_EQ (d.editorWidth, 640);
        // 640 * 1168 / 1120 = 667.4, which rounds to 667. The LV2 UI host test expects the same
        // size.
        EXPECT_EQ (juce::roundToInt (d.editorWidth * d.skinCrop.getHeight() / (double) d.skinCrop.getWidth()), 667);

        PedalPluginProcessor processor (makeOrvandelDefinition());
        ASSERT_TRUE (processor.hasEditor());

        // The caller owns the editor that createEditor() returns. Declared after the processor, it
        // is also destroyed before it, as an editor refers to its processor.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 640);
        EXPECT_EQ (editor->getHeight(), 667);
        // The processor has to hear of the editor's end while the editor still exists, so that it
        // drops its own pointer to it before the unique_ptr deletes it.
        processor.editorBeingDeleted (editor.get());
    }
}
