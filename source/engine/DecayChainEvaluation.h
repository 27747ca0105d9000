#pragma once

// Amount of member `last` at time t (seconds) when only member `first` was
// present, with amount 1, at t = 0 (Bateman solution). rates points to four
// decay rates per second; 0 marks a stable member. 0 when last < first.
double batemanAmount (const double* rates, int first, int last, double t);

// Amounts of the four members at time t for a start at `position` along the
// chain (0.0 to 3.0): member floor(position) starts with 1 - frac, the next
// one with frac. Writes four values to amounts.
void evaluateDecayChain (const double* rates, double position, double t, double* amounts);
