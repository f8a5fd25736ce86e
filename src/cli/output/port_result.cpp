#include "cli/output/port_result.h"

#include "core/codepage.h"

#include <QCryptographicHash>

namespace vantrel::cli {

std::string settingsDigest(const ReaderSettings& settings)
{
    nlohmann::ordered_json object = ToJson(settings);
    object.erase(std::string(kJsonVersion));
    // The digest covers these exact bytes, so a change in member order or spacing changes the
    // digest of unchanged settings.
    const std::string text =
        object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QCryptographicHash::hash(QByteArray(text.data(), qsizetype(text.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string versionText(const ReaderSettings& settings)
{
    return VersionUtf8(settings);
}

} // namespace vantrel::cli
