// MP3 encoding with LAME: 44.1 kHz mono, constant bit rate, no ID3 tag. The first frame is
// LAME's Info tag (encoder delay and padding), so decoders that honour it play loops without
// a gap. LAME has no randomness: equal samples give equal bytes.
#pragma once

#include <string>

#include "Synth.h"

namespace assetgen {

std::string encodeMp3(const synth::Buf& samples, int kbps);

}  // namespace assetgen
