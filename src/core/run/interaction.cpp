/*
 * Holds what goes with each question besides its wording: a text key, the answer that loses
 * nothing, and a guide anchor where there is one.
 */
#include "run/interaction.h"

#include <array>

namespace pedimora {

namespace {
struct KeyName {
    Question question;
    const char* key;
};
// Both look-ups search this one table, so a key and its question cannot drift apart. A question
// without an entry gets an empty key and cannot be reached from text.
constexpr std::array<KeyName, 6> kKeys{{
    {Question::Overwrite, "overwrite"},
    {Question::InvalidFile, "invalid-file"},
    {Question::ErrorReport, "error-report"},
    {Question::UnmatchedColumns, "unmatched-columns"},
    {Question::MissingSex, "missing-sex"},
    {Question::DeleteIncomplete, "delete-incomplete"},
}};
}  // namespace

QString questionKey(Question question)
{
    for (const auto& k : kKeys)
        if (k.question == question) return QString::fromLatin1(k.key);
    return {};
}

// Keys match in exact letter case; for an unknown key *question is left untouched.
bool questionFromKey(const QString& key, Question* question)
{
    for (const auto& k : kKeys) {
        if (key == QLatin1String(k.key)) {
            *question = k.question;
            return true;
        }
    }
    return false;
}

Answer answerThatLosesNothing(Question question)
{
    switch (question) {
    // Yes stops before anything is written.
    case Question::InvalidFile:
    case Question::ErrorReport: return Answer::Yes;
    // Here No is the answer that keeps things: for Overwrite it leaves the earlier file in place.
    case Question::Overwrite:
    case Question::UnmatchedColumns:
    case Question::MissingSex:
    case Question::DeleteIncomplete: return Answer::No;
    }
    return Answer::No;
}

QString guideAnchorFor(Question question)
{
    return question == Question::UnmatchedColumns ? QStringLiteral("error-before-you-begin") : QString();
}

}  // namespace pedimora
