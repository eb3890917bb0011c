#include "engine/LanguageDrivers.h"

#include "engine/Error.h"

namespace engine {

const QVector<LanguageDriver> &languageDrivers()
{
    // A UTF8 connection reads and writes text of every character set a
    // database or column uses (the engine transliterates), so no other
    // connection set is offered; NONE hands over the bytes as stored.
    static const QVector<LanguageDriver> list = {
        {QStringLiteral("UTF8"), QStringLiteral("Unicode UTF-8"), QStringLiteral("UTF8"), false},
        {QStringLiteral("NONE"), QStringLiteral("No conversion (bytes as stored)"), QStringLiteral("NONE"), false},
    };
    return list;
}

const LanguageDriver &languageDriver(const QString &name)
{
    static const LanguageDriver byDefault{QString(), QString(), QStringLiteral("UTF8"), false};
    if (name.trimmed().isEmpty())
        return byDefault;
    for (const LanguageDriver &d : languageDrivers())
        if (d.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return d;
    throw Error(QStringLiteral("Unknown language driver: %1").arg(name), ErrorCategory::Configuration);
}

} // namespace engine
