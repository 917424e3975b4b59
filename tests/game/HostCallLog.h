// A host for the game tests that keeps every call the game makes into it (class path, method,
// signature, arguments) and answers with the Java default, or with a value set for a method,
// as a host that has it would. Install it for a test; uninstall restores the null host.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/HostBridge.h"

class HostCallLog : public stage::HostBridge {
public:
    struct Call {
        std::string cls, method, signature;
        stage::ValueVector args;
        // "cls.method(arg,arg,...)" with the arguments as text, for readable comparisons.
        std::string text() const {
            std::string s = cls + "." + method + "(";
            for (size_t i = 0; i < args.size(); ++i) s += (i ? "," : "") + args[i].asString();
            return s + ")";
        }
    };

    stage::Value callStatic(const std::string& cls, const std::string& method,
                            const std::string& signature, const stage::ValueVector& args) override {
        calls.push_back({cls, method, signature, args});
        auto it = answers.find({cls, method});
        return it != answers.end() ? it->second : defaultFor(signature);
    }

    // The calls as text, oldest first; `take` also forgets them.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.text());
        return out;
    }
    std::vector<std::string> take() {
        auto out = texts();
        calls.clear();
        return out;
    }

    static std::shared_ptr<HostCallLog> install() {
        auto log = std::make_shared<HostCallLog>();
        stage::HostBridge::install(log);
        return log;
    }
    static void uninstall() { stage::HostBridge::install(nullptr); }

    std::vector<Call> calls;
    std::map<std::pair<std::string, std::string>, stage::Value> answers;
};
