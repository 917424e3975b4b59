/*
 * Builds the property list as one growing string. Each call adds a line, indented by the current
 * depth, and returns the writer so that calls can be chained. Nothing checks the structure:
 * callers must match each begin with its end and put a key before each value in a dictionary.
 */
#include "Plist.h"

#include <cstdio>

namespace assetgen {

// One pass over the input, so the ampersands of inserted entities aren't escaped again. Quotes are
// left alone, as the writer uses the result only as element text.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

PlistWriter::PlistWriter() {
    text_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
}

void PlistWriter::line(const std::string& text) {
    text_.append(size_t(depth_) * 2, ' ');
    text_ += text;
    text_ += '\n';
}

PlistWriter& PlistWriter::beginDict() {
    line("<dict>");
    ++depth_;
    return *this;
}
PlistWriter& PlistWriter::endDict() {
    // The depth drops before the line is written, so the closing tag lines up with its opening
    // tag.
    --depth_;
    line("</dict>");
    return *this;
}
PlistWriter& PlistWriter::beginArray() {
    line("<array>");
    ++depth_;
    return *this;
}
PlistWriter& PlistWriter::endArray() {
    --depth_;
    line("</array>");
    return *this;
}
PlistWriter& PlistWriter::key(const std::string& k) {
    line("<key>" + xmlEscape(k) + "</key>");
    return *this;
}
PlistWriter& PlistWriter::string(const std::string& v) {
    line("<string>" + xmlEscape(v) + "</string>");
    return *this;
}
PlistWriter& PlistWriter::integer(long long v) {
    line("<integer>" + std::to_string(v) + "</integer>");
    return *this;
}
PlistWriter& PlistWriter::boolean(bool v) {
    line(v ? "<true/>" : "<false/>");
    return *this;
}

PlistWriter& PlistWriter::real(double v) {
    char buf[64];
    // Keeps six significant digits: 3 prints as "3" and becomes "3.0" below, while 0.25 stays as
    // it is.
    std::snprintf(buf, sizeof buf, "%.6g", v);
    std::string s = buf;
    // Keep reals recognisable as reals for readers that look at the text.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    line("<real>" + s + "</real>");
    return *this;
}

std::string PlistWriter::finish() {
    // Adds to the stored text itself, so a second call would append another closing tag.
    text_ += "</plist>\n";
    return text_;
}

}  // namespace assetgen
