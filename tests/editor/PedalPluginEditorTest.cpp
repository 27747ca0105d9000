#include "EditorHarness.h"

using namespace editortest;

namespace
{
    constexpr double aspect = 1120.0 / 1168.0;

    void expectSkinCoversEditor (OpenEditor& open)
    {
        EXPECT_EQ (open.skin().getBounds(), open.editor->getLocalBounds());
    }

    void expectAtAspect (juce::Rectangle<int> bounds)
    {
        // Width from height (or height from width) is within rounding.
        EXPECT_LE (std::abs (bounds.getHeight() - bounds.getWidth() / aspect), 1.0) << bounds.toString();
    }
}

TEST (EditorWindow, ProcessorOpensThePedalEditor)
{
    PedalPluginProcessor processor (makeOrvandelDefinition());
    EXPECT_TRUE (processor.hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<PedalPluginEditor*> (editor.get()), nullptr);
    EXPECT_EQ (&editor->processor, &processor);

    processor.editorBeingDeleted (editor.get());
}

TEST (EditorWindow, OpensAt640By667CoveredByTheSkinWithACornerHandle)
{
    OpenEditor open;
    EXPECT_EQ (open.editor->getWidth(), 640);
    EXPECT_EQ (open.editor->getHeight(), 667);
    expectSkinCoversEditor (open);

    const auto& limits = open.editor->getSizeLimits();
    EXPECT_DOUBLE_EQ (limits.getFixedAspectRatio(), aspect);
    EXPECT_EQ (limits.getMinimumWidth(), 429);
    EXPECT_EQ (limits.getMinimumHeight(), 447);
    EXPECT_EQ (limits.getMaximumWidth(), 1280);
    EXPECT_EQ (limits.getMaximumHeight(), 1335);
    EXPECT_EQ (open.editor->getConstrainer(), &limits);
    EXPECT_TRUE (open.editor->isResizable());

    // The skin and the framework's corner handle are the only children; the
    // handle stays on top of the skin in the bottom-right corner.
    ASSERT_EQ (open.editor->getNumChildComponents(), 2);
    auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (open.editor->getChildComponent (1));
    ASSERT_NE (corner, nullptr);
    EXPECT_EQ (open.editor->getChildComponent (0), &open.skin());
    EXPECT_EQ (corner->getBounds().getBottomRight(), open.editor->getLocalBounds().getBottomRight());
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (622, 649, 18, 18));
    open.editor->setVisible (true);
    EXPECT_EQ (open.editor->getComponentAt (636, 663), corner);
    EXPECT_EQ (open.editor->getComponentAt (600, 663), open.skin().getComponentAt (600, 663));
}

TEST (EditorWindow, HostResizeRequestsEndWithinTheLimitsAtTheSkinsProportions)
{
    OpenEditor open;

    struct Request { juce::Rectangle<int> asked; bool large; };
    const Request requests[] = {
        { { 0, 0, 2000, 2000 }, true },  { { 0, 0, 2000, 500 }, true }, { { 0, 0, 5000, 1335 }, true },
        { { 0, 0, 100, 100 }, false },   { { 0, 0, 1, 1 }, false },      { { 0, 0, 300, 2000 }, false },
        { { 0, 0, 900, 700 }, false },   { { 0, 0, 700, 900 }, false },
    };

    for (const auto& request : requests)
    {
        open.editor->setBoundsConstrained (request.asked);
        const auto bounds = open.editor->getBounds();

        EXPECT_LE (bounds.getWidth(), 1280) << request.asked.toString();
        EXPECT_LE (bounds.getHeight(), 1335) << request.asked.toString();
        EXPECT_GE (bounds.getWidth(), 429) << request.asked.toString();
        EXPECT_GE (bounds.getHeight(), 447) << request.asked.toString();
        expectAtAspect (bounds);
        expectSkinCoversEditor (open);
    }

    open.editor->setBoundsConstrained ({ 0, 0, 2000, 2000 });
    EXPECT_EQ (open.editor->getBounds(), juce::Rectangle<int> (0, 0, 1280, 1335));

    open.editor->setBoundsConstrained ({ 0, 0, 100, 100 });
    EXPECT_GE (open.editor->getWidth(), 429);
    EXPECT_GE (open.editor->getHeight(), 447);
}

TEST (EditorWindow, TheSkinFollowsEveryResize)
{
    OpenEditor open;

    for (int width : { 700, 429, 1280, 640, 901 })
    {
        open.editor->setSize (width, juce::roundToInt (width / aspect));
        expectSkinCoversEditor (open);
    }

    // Whatever the host does, the skin is the editor's size.
    open.editor->setSize (555, 300);
    expectSkinCoversEditor (open);
}

TEST (EditorWindow, ASecondEditorSharesTheDecodedPictures)
{
    OpenEditor first;
    OpenEditor second;

    // Same pixel data: the second editor decoded nothing.
    EXPECT_EQ (first.skin().getSkinImage().getPixelData(), second.skin().getSkinImage().getPixelData());
    EXPECT_EQ (first.skin().getLeverImage (0).getPixelData(), second.skin().getLeverImage (0).getPixelData());

    // The knob patches share the skin's pixels instead of copying them.
    juce::Image::BitmapData skinPixels (first.skin().getSkinImage(), juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData patchPixels (first.skin().getKnob (0)->getPatch(), juce::Image::BitmapData::readOnly);
    const auto& knob = first.processor->getDefinition().knobs[0];
    EXPECT_EQ (patchPixels.getPixelPointer (0, 0), skinPixels.getPixelPointer (knob.centreX - 60, knob.centreY - 60));
    EXPECT_EQ (first.skin().getKnob (0)->getPatch().getWidth(), 120);
}

TEST (EditorWindow, OpeningAndClosingLeavesTheParametersAlone)
{
    PedalPluginProcessor processor (makeOrvandelDefinition());
    auto& state = processor.getValueTreeState();

    const std::pair<const char*, float> settings[] = {
        { "isotope", 0.123f }, { "halflife", 0.9f }, { "glow", 0.0f }, { "intensity", 1.0f },
        { "mix", 0.377f }, { "mode", 2.0f }, { "active", 0.0f },
    };

    for (const auto& [id, value] : settings)
    {
        auto* p = state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    HostRecorder host;
    processor.addListener (&host);

    juce::Image firstPicture;

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        pumpMessages (20);
        const auto picture = render (*editor);

        if (round == 0)
            firstPicture = picture;
        else
            EXPECT_EQ (countDifferences (picture, firstPicture, picture.getBounds()), 0) << round;

        processor.editorBeingDeleted (editor.get());
    }

    processor.removeListener (&host);
    EXPECT_TRUE (host.events.empty());

    for (const auto& [id, value] : settings)
        EXPECT_FLOAT_EQ (state.getRawParameterValue (id)->load(), value) << id;
}

TEST (EditorWindow, ADefinitionWithoutAUsableCropStillMakesAWindow)
{
    auto definition = makeOrvandelDefinition();
    definition.skinCrop = {};

    OpenEditor open (definition);
    EXPECT_EQ (open.editor->getSizeLimits().getFixedAspectRatio(), 0.0);
    EXPECT_EQ (open.editor->getWidth(), 640);
    EXPECT_FALSE (render (*open.editor).isNull());
}
