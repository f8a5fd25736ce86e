#include "link/firmware_image.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

namespace vantrel {

std::chrono::milliseconds GreetingAccount::slowestAnswer() const
{
    if (sent.empty())
        return std::chrono::milliseconds{0};
    return std::chrono::ceil<std::chrono::milliseconds>(answeredAt - sent.front());
}

GreetingAccount::Clock::time_point GreetingAccount::lastAnswerDue() const
{
    if (sent.empty())
        return answeredAt;
    const std::chrono::milliseconds slowest = slowestAnswer();
    return sent.back() + slowest + std::max(kBootGreetingTimeout, slowest / 2);
}

RomImage loadRomFile(const QString& path)
{
    RomImage image;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        image.check.problem = RomProblem::CannotOpen;
        return image;
    }
    // The size is asked first so that a huge file (or a device) is never read; one byte past
    // the limit is read at most, for a file that grows meanwhile.
    if (quint64(file.size()) > kMaxRomFileSize) {
        image.check.problem = RomProblem::TooLarge;
        return image;
    }
    const QByteArray bytes = file.read(qint64(kMaxRomFileSize) + 1);
    if (file.error() != QFileDevice::NoError) {
        image.check.problem = RomProblem::CannotOpen;
        return image;
    }
    image.bytes = bytes.toStdString();
    image.check = planRomImage(image.bytes);
    return image;
}

} // namespace vantrel
