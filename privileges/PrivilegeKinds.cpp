#include "privileges/PrivilegeKinds.h"

#include <QVector>

namespace privileges {

namespace {
struct Kind {
    char letter;
    const char *word;
};
constexpr Kind kKinds[] = {{'S', "Select"}, {'I', "Insert"}, {'D', "Delete"}, {'U', "Update"}, {'X', "Execute"}};
} // namespace

const QString &privilegeWord(QChar letter)
{
    // Made once and shared: an import plan of a large database holds one per
    // privilege it keeps.
    static const QVector<QString> words = [] {
        QVector<QString> made;
        for (const Kind &k : kKinds)
            made << QString::fromLatin1(k.word);
        return made;
    }();
    static const QString none;
    for (qsizetype i = 0; i < words.size(); ++i)
        if (letter == QLatin1Char(kKinds[i].letter))
            return words[i];
    return none;
}

QChar privilegeLetter(const QString &word)
{
    for (const Kind &k : kKinds)
        if (word.compare(QLatin1String(k.word), Qt::CaseInsensitive) == 0)
            return QLatin1Char(k.letter);
    return QChar();
}

} // namespace privileges
