#include "ResonatorRing.h"

void ResonatorRing::prepare (double sampleRate)
{
    size = 64 + (int) (0.04 * sampleRate);
    ring.assign ((size_t) size, 0.0f);
    writeIndex = 0;
}
