#include "experts/experttext.h"

namespace ExpertText {

namespace {

// The first `keep` units of text and an ellipsis, one unit shorter when that would end inside
// a surrogate pair.
QString cut(const QString &text, qsizetype keep)
{
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + u'\u2026';
}

} // namespace

QString line(const QString &text)
{
    if (text.size() <= maxLineChars)
        return text;
    return cut(text, maxLineChars - 1);
}

QString comment(const QString &text)
{
    qsizetype end = -1;
    for (qsizetype lines = 0; lines < maxCommentLines; ++lines) {
        end = text.indexOf(u'\n', end + 1);
        if (end < 0 || end >= maxCommentChars)
            break;
    }
    // More after the last line that is kept.
    if (end >= 0 && end < maxCommentChars && end + 1 < text.size())
        return cut(text, end);
    if (text.size() <= maxCommentChars)
        return text;
    return cut(text, maxCommentChars - 1);
}

} // namespace ExpertText
