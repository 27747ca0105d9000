// The pedal's controls in the player's terms: the readout while a control is
// worked, the keyboard and the mouse wheel, what screen readers are told, and
// the host's own parameter text, which stays as it was.

#include "EditorHarness.h"

using namespace editortest;

namespace
{
    struct ControlsOnScreen : PedalOnScreen
    {
        KnobSprite& knob (int index)            { return *open.skin().getKnob (index); }
        LeverSwitchArea& lever()                { return *open.skin().getLeverSwitchArea (0); }
        const ControlReadout& readout()         { return open.skin().getReadout(); }
        juce::Point<float> centreOf (int index) { return knob (index).getLocalBounds().getCentre().toFloat(); }

        // Gives a knob the keyboard focus the way a player does: a click.
        void focusByClick (int index)
        {
            mouse->click (centreOf (index), &knob (index));
            mouse->pause();
            ASSERT_TRUE (pumpUntil ([&] { return knob (index).hasKeyboardFocus (false); }, 1000))
                << "the knob did not take the keyboard focus";
        }
    };
}

//==============================================================================
TEST_F (ControlsOnScreen, KeysStepTheFocusedKnobByTheStatedSteps)
{
    focusByClick (1);
    ASSERT_FLOAT_EQ (open.raw ("halflife"), 0.5f);
    host.events.clear();

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    struct Step { juce::KeyPress key; float expected; };
    const Step steps[] = {
        { juce::KeyPress (juce::KeyPress::upKey),               0.51f },
        { juce::KeyPress (juce::KeyPress::rightKey),            0.52f },
        { juce::KeyPress (juce::KeyPress::upKey, shift, 0),     0.521f },
        { juce::KeyPress (juce::KeyPress::downKey),             0.511f },
        { juce::KeyPress (juce::KeyPress::leftKey),             0.501f },
        { juce::KeyPress (juce::KeyPress::leftKey, shift, 0),   0.5f },
        { juce::KeyPress (juce::KeyPress::pageUpKey),           0.6f },
        { juce::KeyPress (juce::KeyPress::pageDownKey),         0.5f },
        { juce::KeyPress (juce::KeyPress::endKey),              1.0f },
        { juce::KeyPress (juce::KeyPress::upKey),               1.0f },     // stops at the top
        { juce::KeyPress (juce::KeyPress::homeKey),             0.0f },
        { juce::KeyPress (juce::KeyPress::pageDownKey),         0.0f },     // and at the bottom
    };

    for (const auto& step : steps)
    {
        EXPECT_TRUE (mouse->key (step.key)) << step.key.getTextDescription();
        EXPECT_NEAR (open.raw ("halflife"), step.expected, 1e-6f) << step.key.getTextDescription();
    }

    // Each press is one gesture for the host, like a drag.
    EXPECT_EQ (host.count (HostRecorder::Event::begin), (int) std::size (steps));
    EXPECT_EQ (host.count (HostRecorder::Event::end), (int) std::size (steps));

    // Combinations with Ctrl, Alt or Command are the host's: not taken.
    EXPECT_FALSE (mouse->key (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 0)));
    EXPECT_FLOAT_EQ (open.raw ("halflife"), 0.0f);

    // The other knobs never moved.
    for (const char* id : { "isotope", "glow", "intensity", "mix" })
        EXPECT_FLOAT_EQ (open.raw (id), 0.5f) << id;
}

TEST_F (ControlsOnScreen, TheWheelStepsAKnobANotchAtATime)
{
    auto& k = knob (2);
    ASSERT_FLOAT_EQ (open.raw ("glow"), 0.5f);

    // A notch is a step whatever the platform's size of one.
    mouse->wheel (centreOf (2), &k, 0.2f);
    EXPECT_NEAR (open.raw ("glow"), 0.51f, 1e-6f);
    mouse->wheel (centreOf (2), &k, 1.5f);
    EXPECT_NEAR (open.raw ("glow"), 0.52f, 1e-6f);
    mouse->wheel (centreOf (2), &k, -0.2f);
    EXPECT_NEAR (open.raw ("glow"), 0.51f, 1e-6f);

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    mouse->wheel (centreOf (2), &k, -0.2f);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_NEAR (open.raw ("glow"), 0.509f, 1e-6f);

    // A trackpad's smooth scroll: a step per tenth of travel, the rest kept.
    for (int i = 0; i < 5; ++i)
        mouse->wheel (centreOf (2), &k, 0.05f, true);
    EXPECT_NEAR (open.raw ("glow"), 0.529f, 1e-6f);
}

TEST_F (ControlsOnScreen, TabWalksTheKnobsInOrderThenTheLeverAndOnlyTheKeyboardFocusWearsARing)
{
    focusByClick (0);
    EXPECT_FALSE (knob (0).isShowingFocusRing());   // a click shows where the focus went by itself

    for (int i = 1; i < open.skin().getNumKnobs(); ++i)
    {
        mouse->key (juce::KeyPress (juce::KeyPress::tabKey));
        EXPECT_TRUE (knob (i).hasKeyboardFocus (false)) << "knob " << i;
        EXPECT_TRUE (knob (i).isShowingFocusRing()) << "knob " << i;
        EXPECT_FALSE (knob (i - 1).isShowingFocusRing()) << "knob " << i - 1;
    }

    mouse->key (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (lever().hasKeyboardFocus (false));
    EXPECT_TRUE (lever().isShowingFocusRing());
}

TEST_F (ControlsOnScreen, ArrowKeysMoveTheFocusedLeverAPositionAtATime)
{
    lever().grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return lever().hasKeyboardFocus (false); }, 1000));
    ASSERT_FLOAT_EQ (open.raw ("mode"), 1.0f);

    struct Step { int key; float expected; };
    for (const auto& step : { Step { juce::KeyPress::downKey, 2.0f }, Step { juce::KeyPress::downKey, 2.0f },
                              Step { juce::KeyPress::upKey, 1.0f },   Step { juce::KeyPress::leftKey, 0.0f },
                              Step { juce::KeyPress::upKey, 0.0f },   Step { juce::KeyPress::rightKey, 1.0f } })
    {
        EXPECT_TRUE (mouse->key (juce::KeyPress (step.key)));
        EXPECT_FLOAT_EQ (open.raw ("mode"), step.expected);
    }

    // The lever's position shows by name when it changes.
    EXPECT_TRUE (readout().isShowing());
    EXPECT_EQ (readout().getTitle(), "MODE");
    EXPECT_EQ (readout().getValueText(), "Beta");
}

//==============================================================================
TEST_F (ControlsOnScreen, HoverAndDragShowTheReadoutWhichFadesAndLeavesThePedalAsItWas)
{
    pumpMessages (100);
    const auto atRest = render (*open.editor);
    auto& k = knob (1);

    // Hovering shows the knob's name and its value in the player's terms.
    mouse->moveTo (centreOf (1), &k);
    ASSERT_TRUE (readout().isShowing());
    EXPECT_EQ (readout().getTitle(), "HALF-LIFE");
    EXPECT_EQ (readout().getValueText(), "1.2 s");
    EXPECT_EQ (k.getCurrentPopupDisplay(), nullptr);    // the framework's bubble stays off

    // Just below the knob, over its printed label, and inside the pedal.
    const auto plate = readout().getBounds();
    EXPECT_TRUE (open.skin().getLocalBounds().contains (plate));
    EXPECT_NEAR ((float) plate.getCentreX(), (float) k.getBounds().getCentreX(), 1.0f);
    EXPECT_GE (plate.getY(), k.getBottom());

    // The picture changes there and nowhere else.
    const auto showing = render (*open.editor);
    const int changed = countDifferences (showing, atRest, plate);
    EXPECT_GT (changed, plate.getWidth() * plate.getHeight() / 2);
    EXPECT_EQ (countDifferences (showing, atRest, atRest.getBounds()), changed);

    // Dragging follows the value.
    mouse->press (centreOf (1), &k);
    mouse->dragTo (centreOf (1).translated (0.0f, -66.0f), &k);     // to 0.8
    mouse->release (centreOf (1).translated (0.0f, -66.0f), &k);
    EXPECT_EQ (readout().getValueText(), "5.5 s");

    // The pointer leaves, the plate fades, the pedal looks as before the hover.
    mouse->moveTo ({ 5.0f, 600.0f });
    open.setFromHost ("halflife", 0.5f);
    EXPECT_TRUE (pumpUntil ([&] { return ! readout().isShowing(); },
                            ControlReadout::holdMilliseconds + ControlReadout::fadeMilliseconds + 1000));
    pumpMessages (100);
    EXPECT_EQ (countDifferences (render (*open.editor), atRest, atRest.getBounds()), 0);
}

TEST_F (ControlsOnScreen, TheReadoutFollowsTheLeverForTheIsotopeKnob)
{
    open.setFromHost ("isotope", 0.2f);
    pumpMessages (50);

    knob (0).grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return knob (0).hasKeyboardFocus (false); }, 1000));
    EXPECT_EQ (readout().getValueText(), "Xe-140");    // Beta

    open.setFromHost ("mode", 0.0f);
    mouse->key (juce::KeyPress (juce::KeyPress::homeKey));
    EXPECT_EQ (readout().getTitle(), "ISOTOPE");
    EXPECT_EQ (readout().getValueText(), "Ra-226");    // Alpha
}

// Every knob's readout, at its longest texts and at the smallest, the first
// and the largest editor sizes, stays in the knob's column (halfway to the
// neighbouring knobs, or the skin's edge) and inside the skin, and its text
// fits the plate: a long value goes onto two lines, broken after the "+".
TEST (ControlReadoutLayout, EveryKnobsReadoutKeepsToItsColumnAndItsTextFitsThePlate)
{
    struct Case { const char* knob; float value; int lever; };
    std::vector<Case> cases;

    // The isotope's texts at every lever, one- and two-member.
    for (int lever = 0; lever < 3; ++lever)
        for (int step = 0; step <= 100; ++step)
            cases.push_back ({ "isotope", (float) step / 100.0f, lever });

    for (float value : { 0.0f, 0.97f, 1.0f })      // "0.10 s", "12.9 s", "Endless"
        cases.push_back ({ "halflife", value, 1 });

    for (const char* knob : { "glow", "intensity", "mix" })
        for (float value : { 0.0f, 1.0f })         // "0 %", "100 %"
            cases.push_back ({ knob, value, 1 });

    for (int width : { 429, 640, 1280 })
    {
        OpenEditor open;
        open.resizeToWidth (width);
        auto& skin = open.skin();
        ASSERT_EQ (skin.getWidth(), width);

        // The columns, from the knobs' places on the skin (one row of knobs).
        const auto& definition = open.processor->getDefinition();
        const auto& crop = definition.skinCrop;
        const float scale = (float) width / (float) crop.getWidth();
        const auto& knobs = definition.knobs;

        const auto columnOf = [&] (const juce::String& id)
        {
            for (size_t i = 0; i < knobs.size(); ++i)
            {
                if (knobs[i].parameterId != id)
                    continue;

                const float left = i == 0 ? (float) crop.getX() : 0.5f * (float) (knobs[i - 1].centreX + knobs[i].centreX);
                const float right = i + 1 == knobs.size() ? (float) crop.getRight()
                                                          : 0.5f * (float) (knobs[i].centreX + knobs[i + 1].centreX);
                return juce::Range<float> ((left - (float) crop.getX()) * scale, (right - (float) crop.getX()) * scale);
            }

            ADD_FAILURE() << "no knob " << id;
            return juce::Range<float>();
        };

        for (size_t i = 1; i < knobs.size(); ++i)
            ASSERT_LT (knobs[i - 1].centreX, knobs[i].centreX);

        int twoMemberTexts = 0;

        for (const auto& c : cases)
        {
            open.setFromHost ("mode", (float) c.lever);
            open.setFromHost (c.knob, c.value);
            skin.showReadout (c.knob);

            const auto& readout = skin.getReadout();
            const auto text = readout.getValueText();
            const auto plate = readout.getBounds();
            const auto column = columnOf (c.knob);
            const auto where = juce::String (width) + " px, " + c.knob + " " + juce::String (c.value) + ", lever "
                             + juce::String (c.lever) + ": \"" + text + "\" on " + plate.toString()
                             + ", column " + juce::String (column.getStart()) + " to " + juce::String (column.getEnd());

            ASSERT_TRUE (readout.isShowing()) << where;
            ASSERT_EQ (text, skin.termFor (c.knob, c.value).shortText) << where;

            EXPECT_GE ((float) plate.getX(), column.getStart() - 0.001f) << where;
            EXPECT_LE ((float) plate.getRight(), column.getEnd() + 0.001f) << where;
            EXPECT_TRUE (skin.getLocalBounds().contains (plate)) << where;
            EXPECT_GE (plate.getY(), skin.getKnob (0)->getBottom()) << where;

            // The title and every line within the padding, the lines together
            // the whole value.
            const float room = (float) plate.getWidth() - 2.0f * ControlReadout::padding * scale;
            const auto& lines = readout.getValueLines();
            EXPECT_LE (readout.getTitleFont().getStringWidthFloat (readout.getTitle()), room) << where;

            for (const auto& line : lines)
                EXPECT_LE (readout.getValueFont().getStringWidthFloat (line), room) << where << ", line \"" << line << "\"";

            EXPECT_EQ (lines.joinIntoString (" "), text) << where;

            if (text.contains (" + "))
            {
                ++twoMemberTexts;
                ASSERT_EQ (lines.size(), 2) << where;
                EXPECT_TRUE (lines[0].endsWith (" +")) << where;
            }
            else
            {
                // A short value stays on one line at its full size.
                EXPECT_EQ (lines.size(), 1) << where;
                EXPECT_FLOAT_EQ (readout.getValueFont().getHeight(), ControlReadout::valueHeight * scale) << where;
            }
        }

        EXPECT_GT (twoMemberTexts, 3 * 10) << width << " px: the table lost its two-member texts";
    }

    // The example the README gives, broken where a reader expects it.
    OpenEditor open;
    open.setFromHost ("mode", 1.0f);
    open.setFromHost ("isotope", 0.5f);
    open.skin().showReadout ("isotope");
    EXPECT_EQ (open.skin().getReadout().getValueLines(), juce::StringArray ({ "38 % Xe-140 +", "62 % Cs-140" }));
}

//==============================================================================
TEST_F (ControlsOnScreen, ScreenReadersHearTitlesAndValuesInThePlayersTerms)
{
    struct Expected { juce::Component* control; const char* title; const char* value; };
    const Expected expected[] = {
        { &knob (0), "Isotope",   "starts 38 percent at Xe-140, 62 percent at Cs-140" },
        { &knob (1), "Half-Life", "1.2 seconds" },
        { &knob (2), "Glow",      "50 percent" },
        { &knob (3), "Intensity", "50 percent" },
        { &knob (4), "Mix",       "50 percent" },
        { &lever(),  "Mode",      "Beta" },
        { open.skin().getFootSwitchArea (0), "Active", "On" },
    };

    for (const auto& e : expected)
    {
        auto* handler = e.control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << e.title;
        EXPECT_EQ (handler->getTitle(), e.title);
        ASSERT_NE (handler->getValueInterface(), nullptr) << e.title;
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), e.value) << e.title;
    }

    open.setFromHost ("halflife", 1.0f);
    open.setFromHost ("active", 0.0f);
    pumpMessages (50);
    EXPECT_EQ (knob (1).getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "endless");
    EXPECT_EQ (open.skin().getFootSwitchArea (0)->getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "Off");

    // The foot switch can be pressed by a screen reader.
    auto* footSwitch = open.skin().getFootSwitchArea (0)->getAccessibilityHandler();
    EXPECT_TRUE (footSwitch->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_FLOAT_EQ (open.raw ("active"), 1.0f);
}

TEST_F (ControlsOnScreen, TheHostKeepsThePlainParameterText)
{
    // Three decimals and no unit, before and after the pedal's own controls
    // were worked: saved projects and automation lanes read as before.
    struct Shown { float value; const char* text; };
    const auto check = [this]
    {
        for (const char* id : { "isotope", "halflife", "glow", "intensity", "mix" })
        {
            auto& p = open.parameter (id);
            EXPECT_TRUE (p.getLabel().isEmpty()) << id;

            for (const auto& s : { Shown { 0.0f, "0.000" }, Shown { 0.5f, "0.500" }, Shown { 0.985f, "0.985" }, Shown { 1.0f, "1.000" } })
                EXPECT_EQ (p.getText (p.convertTo0to1 (s.value), 1024), s.text) << id;

            EXPECT_NEAR (p.getValueForText ("0.25"), 0.25f, 1e-6f) << id;
        }

        EXPECT_EQ (open.parameter ("mode").getCurrentValueAsText(), "Beta");
    };

    check();

    focusByClick (1);
    mouse->key (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (open.parameter ("halflife").getCurrentValueAsText(), "0.510");
    check();
}
