/*
 * Turns the bytes of a binary property list into a Value tree by recursive descent. The trailer is
 * checked first and fixes the table position, the reference size and the object count on which the
 * later reads rely; then the top object is read, and containers follow their references back into
 * the same routine. Running totals and a set of open containers are shared by the whole descent,
 * so limits apply to the expanded tree and not just to the file. The first failure ends the read
 * and supplies the message.
 */
#include "assets/BinaryPropertyList.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Utf8.h"

namespace stage::binaryplist {

namespace {

// Seconds from the Unix epoch to the property-list epoch (2001-01-01T00:00:00Z).
constexpr double kPlistEpoch = 978307200.0;
constexpr size_t kTrailer = 32;
constexpr std::string_view kMagic = "bplist00";

class Reader {
public:
    explicit Reader(std::string_view b) : b_(b) {}

    std::optional<Value> read() {
        if (!trailer()) return std::nullopt;
        Value root;
        if (!object(top_, 0, false, root)) return std::nullopt;
        return root;
    }
    const std::string& why() const { return why_; }

private:
    // Keeps the first message. A date cut short, for instance, fails in need() and then reaches
    // the unsupported-kind message at the end of object(), but the more exact reason survives.
    bool fail(std::string w) {
        if (why_.empty()) why_ = std::move(w);
        return false;
    }
    // Big-endian read of n bytes, so 01 02 gives 258. It checks no bounds: callers establish the
    // range first, and n is at most 8.
    uint64_t be(size_t at, size_t n) const {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | uint8_t(b_[at + i]);
        return v;
    }
    // Objects lie between the header and the offset table.
    bool need(size_t at, uint64_t n) {
        // Compares by subtraction because n comes from the file and `at + n` could wrap around for
        // a huge count.
        if (at > objectsEnd_ || n > objectsEnd_ - at) return fail("an object runs past its end");
        return true;
    }

    bool trailer() {
        // The minimum is 41 bytes: 8 of header, one object byte and 32 of trailer.
        if (b_.size() < kMagic.size() + 1 + kTrailer) return fail("too short");
        const size_t t = b_.size() - kTrailer;
        offsetSize_ = uint8_t(b_[t + 6]);
        refSize_ = uint8_t(b_[t + 7]);
        count_ = be(t + 8, 8);
        top_ = be(t + 16, 8);
        const uint64_t table = be(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            return fail("the trailer gives impossible offset or reference sizes");
        if (table < kMagic.size() + 1 || table > t)
            return fail("the offset table lies outside the file");
        // Dividing avoids the overflow that count_ * offsetSize_ could have. With 10 bytes between
        // table and trailer and 2-byte offsets, at most 5 objects fit. This also bounds the size
        // of onPath_.
        if (count_ == 0 || count_ > (t - table) / offsetSize_)
            return fail("the offset table does not fit the file");
        if (top_ >= count_) return fail("the top object is not in the offset table");
        table_ = size_t(table);
        objectsEnd_ = table_;
        onPath_.assign(size_t(count_), false);
        return true;
    }

    // Needs index < count_, which trailer() ensures for the top object and ref() for the others. A
    // returned offset is below objectsEnd_, so the marker byte there can be read without another
    // check.
    bool offsetOf(uint64_t index, size_t& at) {
        const uint64_t off = be(table_ + size_t(index) * offsetSize_, offsetSize_);
        if (off < kMagic.size() || off >= objectsEnd_)
            return fail("an object offset lies outside the objects");
        at = size_t(off);
        return true;
    }

    // The count in a marker's low nibble, or (0xF) in the integer object after it.
    bool count(size_t& at, uint8_t low, uint64_t& n) {
        if (low != 0xF) {
            n = low;
            return true;
        }
        if (!need(at, 1)) return false;
        const uint8_t marker = uint8_t(b_[at]);
        if ((marker >> 4) != 0x1 || (marker & 0xF) > 3) return fail("a length is not an integer");
        const size_t size = size_t(1) << (marker & 0xF);
        if (!need(at + 1, size)) return false;
        n = be(at + 1, size);
        at += 1 + size;
        return true;
    }

    // The caller has already checked that the whole reference list lies within the objects; only
    // the value read is tested here.
    bool ref(size_t at, uint64_t& r) {
        r = be(at, refSize_);
        if (r >= count_) return fail("a reference names an object that does not exist");
        return true;
    }

    bool text(size_t bytes) {
        textBytes_ += bytes;
        if (textBytes_ > kMaxTextBytes)
            return fail("its texts expand past " + std::to_string(kMaxTextBytes) + " bytes");
        return true;
    }

    // Reads one object and, for containers, everything below it. The top object has depth 0.
    // `isKey` restricts the kind to the two string forms before any content is read.
    bool object(uint64_t index, int depth, bool isKey, Value& out) {
        if (depth > kMaxDepth)
            return fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (++values_ > kMaxValues)
            return fail("it expands to more than " + std::to_string(kMaxValues) + " values");
        // Set only while a container's children are being read, so a cycle is refused while two
        // siblings may still share one object.
        if (onPath_[size_t(index)]) return fail("an object contains itself");
        size_t at = 0;
        if (!offsetOf(index, at)) return false;
        const uint8_t marker = uint8_t(b_[at++]);
        const uint8_t kind = marker >> 4, low = marker & 0xF;
        if (isKey && kind != 0x5 && kind != 0x6) return fail("a dictionary key is not a string");
        switch (kind) {
            case 0x0:
                if (marker != 0x08 && marker != 0x09) break;
                out = Value(marker == 0x09);
                return true;
            case 0x1: {  // 1, 2 and 4 bytes unsigned, 8 signed, 16 of which the low 8 count
                if (low > 4) break;
                const size_t size = size_t(1) << low;
                if (!need(at, size)) return false;
                // A one-byte FF gives 255, while eight bytes of FF give -1 through the cast. For
                // 16 bytes the upper half is skipped.
                out = Value(int64_t(size == 16 ? be(at + 8, 8) : be(at, size)));
                return true;
            }
            case 0x2: {
                if (low != 2 && low != 3) break;
                if (!need(at, size_t(1) << low)) return false;
                const uint64_t bits = be(at, size_t(1) << low);
                if (low == 2) {
                    float f;
                    const uint32_t b32 = uint32_t(bits);
                    std::memcpy(&f, &b32, sizeof f);
                    out = Value(double(f));
                } else {
                    double d;
                    std::memcpy(&d, &bits, sizeof d);
                    out = Value(d);
                }
                return true;
            }
            case 0x3: {
                if (low != 3 || !need(at, 8)) break;
                const uint64_t bits = be(at, 8);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                // Dates become plain doubles in Unix seconds: a stored 0 yields 978307200.
                out = Value(kPlistEpoch + d);
                return true;
            }
            case 0x4:
            case 0x5: {
                uint64_t n = 0;
                // The length is checked against the file and charged to the text total before the
                // copy is allocated. Data and byte strings both end up as a string Value.
                if (!count(at, low, n) || !need(at, n) || !text(size_t(n))) return false;
                std::string bytes(b_.substr(at, size_t(n)));
                if (isKey && bytes.find('\0') != std::string::npos)
                    return fail("a dictionary key holds U+0000");
                out = Value(std::move(bytes));
                return true;
            }
            case 0x6: {
                uint64_t n = 0;
                // n counts 16-bit units. The division test keeps 2 * n from wrapping, and 3 * n is
                // the most UTF-8 those units can need: up to three bytes for a single unit, four
                // for a surrogate pair.
                if (!count(at, low, n) || n > objectsEnd_ / 2 || !need(at, 2 * n) ||
                    !text(size_t(3 * n)))
                    return false;
                std::u16string units(size_t(n), u'\0');
                for (size_t i = 0; i < n; ++i) units[i] = char16_t(be(at + 2 * i, 2));
                if (isKey && units.find(u'\0') != std::u16string::npos)
                    return fail("a dictionary key holds U+0000");
                out = Value(utf16ToUtf8(units));
                return true;
            }
            case 0x8: {
                // Here the low nibble is the size less one, so marker 80 has one byte and 87 has
                // eight.
                const size_t size = size_t(low) + 1;
                if (size > 8) break;
                if (!need(at, size)) return false;
                out = Value(int64_t(be(at, size)));
                return true;
            }
            case 0xA:
            case 0xC: {  // a set reads as an array
                uint64_t n = 0;
                // Bounding n first keeps n * refSize_ from wrapping and limits the reserve() below
                // to what the file could really hold.
                if (!count(at, low, n) || n > objectsEnd_ / refSize_ || !need(at, n * refSize_))
                    return false;
                onPath_[size_t(index)] = true;
                ValueVector items;
                items.reserve(size_t(n));
                for (size_t i = 0; i < n; ++i) {
                    uint64_t r = 0;
                    Value v;
                    if (!ref(at + i * refSize_, r) || !object(r, depth + 1, false, v)) return false;
                    items.push_back(std::move(v));
                }
                // Cleared only on success; a failure abandons the whole read, so the stale mark is
                // not consulted again.
                onPath_[size_t(index)] = false;
                out = Value(std::move(items));
                return true;
            }
            case 0xD: {
                uint64_t n = 0;
                if (!count(at, low, n) || n > objectsEnd_ / (2 * refSize_) ||
                    !need(at, 2 * n * refSize_))
                    return false;
                onPath_[size_t(index)] = true;
                ValueMap entries;
                for (size_t i = 0; i < n; ++i) {
                    uint64_t kr = 0, vr = 0;
                    Value k, v;
                    // All key references come first, then all value references. With two entries
                    // and one-byte references, keys are at `at` and `at + 1`, their values at `at
                    // + 2` and `at + 3`. Keys count towards the value limit too.
                    if (!ref(at + i * refSize_, kr) || !object(kr, depth + 1, true, k) ||
                        !ref(at + (n + i) * refSize_, vr) || !object(vr, depth + 1, false, v))
                        return false;
                    // A repeated key keeps the value read last.
                    entries[k.asString()] = std::move(v);
                }
                onPath_[size_t(index)] = false;
                out = Value(std::move(entries));
                return true;
            }
            default:
                break;
        }
        // Reached by each `break` above: an unknown kind, or a known kind with a size it does not
        // support.
        char hex[8];
        snprintf(hex, sizeof hex, "0x%02x", marker);
        return fail(std::string("an object of unsupported kind (marker ") + hex + ")");
    }

    std::string_view b_;
    size_t offsetSize_ = 0, refSize_ = 0, table_ = 0, objectsEnd_ = 0;
    uint64_t count_ = 0, top_ = 0;
    std::vector<bool> onPath_;
    size_t values_ = 0, textBytes_ = 0;
    std::string why_;
};

}  // namespace

// substr() clamps to the length, so input shorter than the magic simply compares unequal.
bool isBinary(std::string_view bytes) { return bytes.substr(0, kMagic.size()) == kMagic; }

// `why` may be null and is left untouched on success. The reader holds only a view, so `bytes`
// must stay alive during the call.
std::optional<Value> parse(std::string_view bytes, std::string* why) {
    Reader r(bytes);
    std::optional<Value> out = r.read();
    if (!out && why) *why = r.why();
    return out;
}

}  // namespace stage::binaryplist
