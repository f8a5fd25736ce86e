/*
 * Looks up a file's mode and returns it when others than the owner hold a permission.
 */
#include "link/owner_only_file.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace vantrel {

std::optional<unsigned> modeOpenToOthers(const std::string& path)
{
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    // 0640 & 077 is 040, so 0640 is returned; 0600 gives nothing.
    if (::stat(path.c_str(), &info) != 0 || (info.st_mode & 077) == 0)
        return std::nullopt;
    return unsigned(info.st_mode & 07777);
#else
    (void)path;
    return std::nullopt;
#endif
}

} // namespace vantrel
