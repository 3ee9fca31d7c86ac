// BoxCatcher: meets message boxes the way a user does. While it lives, every system message
// box that opens on this thread is recorded (text, caption, owner, icon, buttons, default
// button) and then answered, from the box's own modal loop.
//
//   BoxCatcher boxes;                 // answers each box with its default button
//   boxes.Answer({IDYES});            // or scripted answers, in order
//   dlg.OnGo();
//   ASSERT_EQ(boxes.Count(), 1u);
//   EXPECT_EQ(boxes[0].caption, "Error");
#ifndef QUILLMOOR_TESTS_SUPPORT_BOXCATCHER_H
#define QUILLMOOR_TESTS_SUPPORT_BOXCATCHER_H

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

enum class BoxIcon { None, Information, Error, Question, Warning };

struct CaughtBox {
    std::wstring text;      // as shown
    std::wstring caption;
    std::string textA;      // the same, through the ANSI code page
    std::string captionA;
    HWND owner = NULL;
    bool ownerDisabled = false;  // the owner was disabled while the box was up
    BoxIcon icon = BoxIcon::None;
    std::vector<int> buttons;    // command ids in tab order (IDOK, IDYES, IDNO...)
    int defaultButton = 0;       // the id Enter would press
    int answer = 0;              // what the catcher pressed
    RECT rect = {};              // the box on the screen
    // Its text field on the screen, and the field's font.
    RECT textRect = {};
    LOGFONTW textFont = {};
    // The text's height as the field lays it out (wrapped at the field's width) and as it is
    // given (its own lines only): equal when the box breaks no line of its own.
    int textHeightLaidOut = 0;
    int textHeightGiven = 0;
    std::vector<RECT> buttonRects;   // the buttons shown, on the screen
};

class BoxCatcher {
public:
    BoxCatcher();
    ~BoxCatcher();
    BoxCatcher(const BoxCatcher&) = delete;
    BoxCatcher& operator=(const BoxCatcher&) = delete;

    // Answers for the next boxes, in order; when none is left the default button is pressed.
    void Answer(std::initializer_list<int> ids) { m_answers.insert(m_answers.end(), ids); }
    // Runs while a box is up (inside its modal loop), before it is answered.
    void WhileShown(std::function<void(const CaughtBox&)> fn) { m_whileShown = std::move(fn); }

    size_t Count() const { return m_boxes.size(); }
    const CaughtBox& operator[](size_t i) const { return m_boxes[i]; }
    const std::vector<CaughtBox>& Boxes() const { return m_boxes; }
    void Clear() { m_boxes.clear(); }

    // Boxes open right now (opened but not yet answered).
    int OpenNow() const { return m_open; }

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    void OnActivate(HWND hBox);
    static void Describe(HWND hBox, CaughtBox& box);
    static void MeasureText(HWND field, CaughtBox& box);
    void AnswerPending();

    HHOOK m_hook;
    std::deque<int> m_answers;
    std::vector<CaughtBox> m_boxes;
    std::vector<std::pair<HWND, size_t>> m_pending;
    std::vector<HWND> m_seen;
    std::function<void(const CaughtBox&)> m_whileShown;
    HWND m_window;     // message-only: receives the note to answer what is pending
    bool m_posted;
    int m_open;
    static BoxCatcher* s_current;
};

#endif
