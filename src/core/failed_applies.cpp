#include "core/failed_applies.h"

#include "core/record_reading.h"

#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

// The intent line apply writes before it touches a reader, told from its outcome line.
bool isIntentLine(const nlohmann::json& line)
{
    if (const auto phase = line.find("phase"); phase != line.end())
        return phase->is_string() && phase->get<std::string>() == "intent";
    const auto intent = line.find("intent");
    return intent != line.end() && !intent->is_null() && *intent != false;
}

// "apply", not "apply --dry-run", which changes nothing on a reader.
bool isApplyCommand(const nlohmann::json& line)
{
    const auto command = line.find("command");
    if (command == line.end() || !command->is_string())
        return false;
    const std::string text = command->get<std::string>();
    return (text == "apply" || text.rfind("apply ", 0) == 0) &&
           text.find("--dry-run") == std::string::npos;
}

} // namespace

void FailedApplies::addLine(std::string_view text)
{
    if (text.size() > kMaxRecordLineBytes)
        return;
    const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object() || !isApplyCommand(line))
        return;
    const auto door = line.find("door");
    if (door == line.end() || !door->is_string())
        return;
    Latest latest = Latest::Failed;
    if (isIntentLine(line)) {
        latest = Latest::Interrupted;
    } else {
        const auto ok = line.find("ok");
        if (ok == line.end() || !ok->is_boolean())
            return;
        latest = ok->get<bool>() ? Latest::Succeeded : Latest::Failed;
    }
    latest_[door->get<std::string>()] = latest;
}

std::vector<std::string> FailedApplies::doors() const
{
    std::vector<std::string> doors;
    for (const auto& [door, latest] : latest_)
        if (latest != Latest::Succeeded)
            doors.push_back(door);
    return doors;
}

} // namespace vantrel
