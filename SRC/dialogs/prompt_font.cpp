/*
 * Delegates to TemplateFont, so prompts share the templates' font families.
 */
#include "dialogs/prompt_font.h"

#include "dialogs/dialog_units.h"

namespace velunor {

QFont PromptFont(const QFont& dialogFont) { return TemplateFont(dialogFont, 12); }

}  // namespace velunor
