// The running firmware's configuration protocol, from the reader's side: "ZGET\r" lists
// every setting, a set command stores one value and is acknowledged, "ZSAV\r" keeps them;
// "RPOG" 0xC0 CR hands the line to the boot-loader.
#include "reader_sim_impl.h"

#include <algorithm>

namespace readersim {

namespace {

// The keys a set command may carry; "ZVER" is the reader's own and cannot be set.
const std::vector<std::string>& settableKeys()
{
    static const std::vector<std::string> keys = {"ZWGD", "ZDIR", "ZFMT", "ZARG", "ZNOC",
                                                  "ZFME", "ZARE", "ZFMM", "ZARM", "ZFMH",
                                                  "ZARH", "ZFMI", "ZARI", "ZBOR"};
    return keys;
}

bool isSettable(const std::string& key)
{
    const auto& keys = settableKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

} // namespace

std::vector<std::pair<std::string, std::string>> defaultSettings()
{
    // The format string and the no-card text keep their escapes as typed text: backslash
    // followed by a letter, never the control byte.
    return {
        {"ZVER", "VR-SIM 1.0"},
        {"ZWGD", "26"},
        {"ZDIR", "0"},
        {"ZFMT", "%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n"},
        {"ZARG", "b0 b1 b2 b3 b4 b5 b6 b7"},
        {"ZNOC", "No Card\\r\\n"},
        {"ZFME", ""},
        {"ZARE", ""},
        {"ZFMM", ""},
        {"ZARM", ""},
        {"ZFMH", ""},
        {"ZARH", ""},
        {"ZFMI", ""},
        {"ZARI", ""},
        {"ZBOR", "01234567"},
    };
}

void ReaderSim::Impl::onCommand(const std::string& command)
{
    commands.push_back(command);
    if (command.rfind(kBootCommand, 0) == 0) {
        bootLoader = true;
        greeted = false;
        greetings = 0;
        blocks = 0;
        ++bootEntries;
        return;
    }
    if (command.size() < 5)
        return;
    const std::string key = command.substr(0, 4);
    const std::string value = command.substr(4, command.size() - 5);
    if (key == faults.vanishOnKey) {
        scheduleVanish();
        return;
    }
    if (key == "ZGET") {
        if (!faults.lineBeforeReadReply.empty())
            schedule(faults.lineBeforeReadReply, std::chrono::microseconds{0}, 0, faults.pieceGap);
        std::string text;
        for (std::size_t i = 0; i < settings.size(); ++i) {
            if (i > 0)
                text += '\t';
            text += settings[i].first + settings[i].second;
        }
        text += "\r\n";
        reply(key, text, command.size());
    } else if (key == "ZSAV") {
        stored = settings;
        reply(key, "ZSAV0\r", command.size());
    } else if (isSettable(key)) {
        const auto instead = faults.storeInstead.find(key);
        store(key, instead != faults.storeInstead.end() ? instead->second : value);
        std::string ack;
        if (key == "ZWGD" || key == "ZDIR")
            ack = command;
        else if (key == "ZNOC")
            ack = faults.crOnlyNoCardAck ? "ZNOC0\r" : "ZNOC0\r\n";
        else
            ack = key + "0\r";
        reply(key, ack, command.size());
    }
}

void ReaderSim::Impl::store(const std::string& key, const std::string& value)
{
    for (auto& entry : settings) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    settings.emplace_back(key, value);
}

} // namespace readersim
