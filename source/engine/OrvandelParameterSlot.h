#pragma once

// The engine's parameter slots, in the order of the product definition's
// parameter list (slot i carries the raw value of parameter i).
enum class OrvandelSlot : int
{
    isotope,     // ISOTOPE knob, 0..1: where along the chain a note starts
    halflife,    // HALF-LIFE knob, 0..1
    glow,        // GLOW knob, 0..1
    intensity,   // INTENSITY knob, 0..1
    mix,         // MIX knob, 0..1
    mode,        // the lever: 0 Alpha, 1 Beta, 2 Gamma
    active,      // the foot switch: 0 off, 1 on
    count
};

inline constexpr int numOrvandelSlots = static_cast<int> (OrvandelSlot::count);

inline constexpr int slotIndex (OrvandelSlot slot) { return static_cast<int> (slot); }
