/*
 * Turns a buffer of samples into a complete MP3 stream held in a string. The encoder is
 * configured, fed in chunks, flushed, and only then asked for its tag, which overwrites the start
 * of the output. Each failure LAME reports after creation closes the encoder before throwing.
 */
#include "Mp3.h"

#include <lame/lame.h>

#include <stdexcept>
#include <vector>

namespace assetgen {

std::string encodeMp3(const synth::Buf& samples, int kbps) {
    lame_global_flags* gf = lame_init();
    if (!gf) throw std::runtime_error("lame: init failed");
    lame_set_in_samplerate(gf, synth::kRate);
    lame_set_out_samplerate(gf, synth::kRate);
    lame_set_num_channels(gf, 1);
    lame_set_mode(gf, MONO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, kbps);
    lame_set_quality(gf, 3);
    lame_set_bWriteVbrTag(gf, 1);
    // Keeps an ID3 tag from being put in front, so the tag frame starts at byte 0, where it is
    // replaced below.
    lame_set_write_id3tag_automatic(gf, 0);
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        throw std::runtime_error("lame: bad parameters");
    }
    std::vector<float> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) pcm[i] = float(samples[i]);
    std::string out;
    // LAME's worst case is 1.25 bytes a sample plus 7200. Sized for the whole input, the buffer
    // covers each 8192-sample chunk, the flush and the tag frame, even with no samples.
    std::vector<unsigned char> buf(size_t(1.25 * double(pcm.size()) + 7200 + 16384));
    const int chunk = 8192;
    for (size_t i = 0; i < pcm.size(); i += chunk) {
        const int n = int(std::min<size_t>(chunk, pcm.size() - i));
        const int got = lame_encode_buffer_ieee_float(gf, pcm.data() + i, pcm.data() + i, n,
                                                      buf.data(), int(buf.size()));
        if (got < 0) {
            lame_close(gf);
            throw std::runtime_error("lame: encoding failed");
        }
        out.append(reinterpret_cast<const char*>(buf.data()), size_t(got));
    }
    const int tail = lame_encode_flush(gf, buf.data(), int(buf.size()));
    if (tail < 0) {
        lame_close(gf);
        throw std::runtime_error("lame: flush failed");
    }
    out.append(reinterpret_cast<const char*>(buf.data()), size_t(tail));
    // Replace the placeholder first frame with the finished Info tag.
    const size_t tagSize = lame_get_lametag_frame(gf, buf.data(), buf.size());
    if (tagSize > 0 && tagSize <= out.size())
        out.replace(0, tagSize, reinterpret_cast<const char*>(buf.data()), tagSize);
    lame_close(gf);
    return out;
}

}  // namespace assetgen
