/*
 * Derives wire times from baud and format; for example, 8N1 at 9600 baud is 10 bits, a character
 * takes 1,041,666 ns, and the frame silence is 3,645,831 ns.
 */
#include "wire_time.h"

namespace velmora::sim {

int LineFormat::BitsPerChar() const {
    int parity = (format == 1 || format == 2) ? 1 : 0;
    int stop = format == 3 ? 2 : 1;
    return 1 + 8 + parity + stop;
}

Nanos LineFormat::CharTime() const {
    return Nanos(1'000'000'000LL * BitsPerChar() / baud);
}

Nanos LineFormat::FrameSilence() const {
    if (baud > 19200) return Nanos(1'750'000);
    return CharTime() * 7 / 2;
}

}  // namespace velmora::sim
