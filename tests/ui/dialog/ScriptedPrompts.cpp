/*
 * Answers each chooser or message box from a queue of prepared answers; the question is recorded
 * before the lookup, so one that finds its queue empty is still on record.
 */
#include "tests/ui/dialog/ScriptedPrompts.h"

// The counter rises only when the queue is empty: a scripted empty text or IDCANCEL is not counted
// as unexpected.
template <class Answer>
Answer CScriptedPrompts::Next(std::deque<Answer>& answers, Answer cancel)
{
    if (answers.empty()) {
        ++m_nUnexpected;
        return cancel;
    }
    Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

CString CScriptedPrompts::ChooseFolder(QWidget*, const CString& title, const CString& startFolder, bool newFolderAllowed)
{
    m_questions.push_back({Kind::Folder, title, startFolder, {}, {}, 0, newFolderAllowed});
    return Next(m_folders, CString());
}

CString CScriptedPrompts::ChooseFile(QWidget*, const FileChoice& choice)
{
    m_questions.push_back({Kind::File, {}, {}, choice, {}, 0});
    return Next(m_files, CString());
}

int CScriptedPrompts::ShowMessage(QWidget*, const CString& text, const CString& caption, unsigned type)
{
    m_questions.push_back({Kind::Message, caption, {}, {}, text, type});
    return Next(m_messages, IDCANCEL);
}
