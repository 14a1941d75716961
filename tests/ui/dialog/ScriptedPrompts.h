#pragma once
// Answers the windows' questions by script, for the lifetime of the object:
// each question takes the next answer of its kind (an empty text cancels a
// chooser). Every question is recorded; one without an answer is cancelled
// and counted as unexpected.

#include <deque>
#include <vector>

#include "ui/dialog/UserPrompts.h"
#include "ui/dialog/WindowIds.h"

class CScriptedPrompts final : public IUserPrompts {
public:
    enum class Kind { Folder, File, Message };
    struct Question {
        Kind m_kind;
        CString m_strTitle;        // folder: the chooser's title; message: the caption
        CString m_strStartFolder;  // folder: where the chooser opened
        FileChoice m_file;
        CString m_strText;         // message
        unsigned m_nType = 0;      // message
        bool m_bNewFolderAllowed = false;  // folder: takes the name of a folder still to be made
    };

    CScriptedPrompts() { SetUserPromptsForTests(this); }
    ~CScriptedPrompts() { SetUserPromptsForTests(nullptr); }
    CScriptedPrompts(const CScriptedPrompts&) = delete;
    CScriptedPrompts& operator=(const CScriptedPrompts&) = delete;

    void AnswerFolder(const CString& folder) { m_folders.push_back(folder); }
    void AnswerFile(const CString& path) { m_files.push_back(path); }
    void AnswerMessage(int answer) { m_messages.push_back(answer); }

    const std::vector<Question>& Questions() const { return m_questions; }
    int Unexpected() const { return m_nUnexpected; }

    CString ChooseFolder(QWidget* owner, const CString& title, const CString& startFolder,
                         bool newFolderAllowed) override;
    CString ChooseFile(QWidget* owner, const FileChoice& choice) override;
    int ShowMessage(QWidget* owner, const CString& text, const CString& caption, unsigned type) override;

private:
    template <class Answer>
    Answer Next(std::deque<Answer>& answers, Answer cancel);

    std::deque<CString> m_folders;
    std::deque<CString> m_files;
    std::deque<int> m_messages;
    std::vector<Question> m_questions;
    int m_nUnexpected = 0;
};
