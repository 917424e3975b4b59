// A small writer for XML property lists (the sheet, particle and board files). Keys and
// values are written in the order given, so the text is reproducible.
#pragma once

#include <string>

namespace assetgen {

class PlistWriter {
public:
    PlistWriter();
    PlistWriter& beginDict();
    PlistWriter& endDict();
    PlistWriter& beginArray();
    PlistWriter& endArray();
    PlistWriter& key(const std::string& k);
    PlistWriter& string(const std::string& v);
    PlistWriter& integer(long long v);
    PlistWriter& real(double v);
    PlistWriter& boolean(bool v);
    // Closes the document; call once after the root value.
    std::string finish();

private:
    void line(const std::string& text);
    std::string text_;
    int depth_ = 0;
};

std::string xmlEscape(const std::string& s);

}  // namespace assetgen
