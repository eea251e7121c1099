#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UITableView.h"
#include "UITextField.h"
#include "UIView.h"

class UIButton;
class UILabel;

// The file chooser of the document picker and the share sheet: the entries of one folder in a scrolling list
// (its folders first, then, when choosing a file, the files of the chosen extensions; hidden ones left out), a
// folder's row going into it and a file's row choosing it. Above the list: Up, Home and the folder's path, which
// can be typed over (Return goes to a typed folder, or chooses a typed file). Below it, laid out to stay in view
// at any size: Cancel and, when choosing a folder, the button that chooses the folder shown.
class DocumentChooserView : public UIView,
                            public UITableViewDataSource,
                            public UITableViewDelegate,
                            public UITextFieldDelegate {
public:
    enum class Choosing { file, folder };
    struct Entry {
        std::string name;
        bool isFolder = false;
    };
    struct Actions {
        std::function<void(const std::string& path)> chose;  // a file, or the folder shown
        std::function<void()> cancelled;
    };
    static constexpr CGFloat barHeight = 52;
    static constexpr CGFloat rowHeight = 40;

    // `types`: file extensions without the dot, compared without case (none: every file). `chooseTitle` names
    // the button that chooses the folder shown (folders only).
    static std::shared_ptr<DocumentChooserView> make(Choosing choosing, std::vector<std::string> types,
                                                     const std::string& folder, std::string chooseTitle,
                                                     Actions actions);
    DocumentChooserView(Choosing choosing, std::vector<std::string> types, std::string chooseTitle, Actions actions);

    // The user's home folder, and where choosers start: its Documents folder when there is one.
    static std::string homeFolder();
    static std::string startFolder();
    // The entries a folder shows, folders first, each group sorted by name; none when it cannot be listed.
    static std::vector<Entry> entriesOf(const std::string& folder, Choosing choosing,
                                        const std::vector<std::string>& types);

    const std::string& folder() const { return folder_; }
    const std::vector<Entry>& entries() const { return entries_; }
    // Shows a folder ("~" is the home folder); false, with a line saying so, when it cannot be listed.
    bool goTo(const std::string& path);
    void goUp();
    void goHome();
    // What a row's touch does: into a folder, or the file chosen.
    void open(const Entry& entry);

    UITableView& table() const { return *table_; }
    UITextField& pathField() const { return *pathField_; }
    UIButton& cancelButton() const { return *cancelButton_; }
    UIButton& upButton() const { return *upButton_; }
    UIButton& homeButton() const { return *homeButton_; }
    // Shown only when choosing a folder.
    UIButton& chooseButton() const { return *chooseButton_; }
    // A line over the list saying what went wrong (empty: none).
    const std::string& problem() const { return problem_; }
    void showProblem(std::string text);

    void layoutSubviews() override;

    int numberOfRows(UITableView&, int) override { return int(entries_.size()); }
    std::shared_ptr<UITableViewCell> cellForRow(UITableView& table, const IndexPath& indexPath) override;
    bool canEditRow(UITableView&, const IndexPath&) override { return false; }
    void didSelectRow(UITableView& table, const IndexPath& indexPath) override;
    bool textFieldShouldReturn(UITextField& field) override;

private:
    void build();

    Choosing choosing_;
    std::vector<std::string> types_;
    std::string chooseTitle_;
    Actions actions_;
    std::string folder_;
    std::vector<Entry> entries_;
    std::string problem_;
    std::shared_ptr<UITableView> table_;
    std::shared_ptr<UITextField> pathField_;
    std::shared_ptr<UILabel> problemLabel_;
    std::shared_ptr<UIButton> upButton_, homeButton_, cancelButton_, chooseButton_;
};
