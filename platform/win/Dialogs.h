// Dialogs answered without a person: the next answer when HV_DIALOG_ANSWERS
// is set or a test gave answers, or when nobody can answer (offscreen:
// cancel), and the log of every dialog shown. Not for use outside platform/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hv::win {

// Engaged (maybe empty: cancel) when the dialog is answered without a
// person; not engaged: a person is asked through the host.
struct Answer {
    bool automated = false;
    bool have = false; // false: exhausted or none: cancel
    std::string text;
};
Answer NextAnswer();
void LogDialog(std::string_view kind, std::string_view caption, std::string_view text, std::string_view answer);
void SetTestAnswers(std::vector<std::string> answers);
void SetInteractiveTest(bool on);
void ClearTestAnswers();
std::vector<std::string>& DialogLogLines();

// A message box's buttons (IDOK ...) by its type, and the result of its cancel.
std::vector<int> BoxButtons(unsigned type);
int CancelResult(unsigned type);

// Blanks and tabs off both ends; whether a path is a directory.
std::string Trim(std::string s);
bool IsDir(const std::string& path);

} // namespace hv::win
