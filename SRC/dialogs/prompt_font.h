#pragma once
// The larger font of the credential prompts' edit boxes (12 points).
#include <QFont>

namespace velunor {

QFont PromptFont(const QFont& dialogFont);

}  // namespace velunor
