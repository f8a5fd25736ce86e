/*
 * Declares the passphrase file option on a parser and later turns its value into the object
 * passphrases are read from. source() looks at what the parser has parsed, so addTo() and the
 * parsing come first; it hands the caller either a new source to own or the text of a usage error.
 */
#include "cli/options/key_passphrase_option.h"

#include "texts/port_texts.h"

namespace vantrel::cli {

KeyPassphraseOption::KeyPassphraseOption()
    : option_(QStringLiteral("key-passphrase-file"),
              QStringLiteral("An encrypted private key's passphrase (--key, or a site's "
                             "server key): the first line of FILE, which must be readable by "
                             "its owner alone (chmod 600). Default: the file named by %1, else "
                             "asked on the terminal.")
                  .arg(QLatin1String(kKeyPassphraseFileVariable)),
              QStringLiteral("FILE"))
{
}

void KeyPassphraseOption::addTo(QCommandLineParser& parser) const
{
    parser.addOption(option_);
}

std::variant<std::unique_ptr<KeyPassphraseSource>, QString>
KeyPassphraseOption::source(const QCommandLineParser& parser) const
{
    const QString file = parser.value(option_);
    // An option left out gives an empty value too, so isSet() tells `--key-passphrase-file ""`,
    // which is refused, from no option at all, which passes an empty name on.
    if (parser.isSet(option_) && file.isEmpty())
        return QStringLiteral("--key-passphrase-file needs a file name");
    // Standard input may carry the settings.
    if (file == QLatin1String("-"))
        return QStringLiteral("--key-passphrase-file takes a file, not - (standard input may "
                              "carry settings): name a file whose first line is the passphrase");
    return std::make_unique<KeyPassphraseSource>(file, texts::keyPassphrasePrompt);
}

} // namespace vantrel::cli
