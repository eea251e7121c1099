/*
 * Lists one folder's entries in a table and lets the user walk the file system by row, button or
 * typed path. goTo is where the shown folder changes: it resolves the path, checks that it can be
 * listed, then replaces folder_ and entries_ and reloads the table, which gets its rows from
 * entries_ through the data source methods. Results leave through the two callbacks in actions_;
 * nothing here closes the view. A working chooser comes from make, since the controls are created
 * in build, after the object has a shared owner.
 */
#include "DocumentChooserView.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "UIButton.h"
#include "UIDarkStyle.h"
#include "UILabel.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* chooserCellIdentifier = "ChooserEntry";
constexpr CGFloat chooserMargin = 12;

std::string chooserLowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::shared_ptr<UIButton> chooserButton(const std::string& title) {
    auto button = std::make_shared<UIButton>();
    button->setTitle(title);
    button->setBackgroundColor(UIDarkStyle::raised);
    button->layer().setCornerRadius(5);
    return button;
}

// Runs `action` on the chooser when a button is pressed, unless the chooser is gone.
void onChooserPress(UIButton& button, const std::weak_ptr<UIView>& weak, void (DocumentChooserView::*action)()) {
    button.addTarget([weak, action](UIControl&, UIEvent*) {
        if (auto self = std::static_pointer_cast<DocumentChooserView>(weak.lock())) ((*self).*action)();
    }, UIControlEvents::touchUpInside);
}

}  // namespace

DocumentChooserView::DocumentChooserView(Choosing choosing, std::vector<std::string> types, std::string chooseTitle,
                                         Actions actions)
    : UIView(CGRect(0, 0, 560, 460)),
      choosing_(choosing),
      chooseTitle_(std::move(chooseTitle)),
      actions_(std::move(actions)) {
    // entriesOf lowers only the file's own extension, so the types it is given must be lower-case
    // already.
    for (auto& type : types) types_.push_back(chooserLowerCased(type));
}

std::shared_ptr<DocumentChooserView> DocumentChooserView::make(Choosing choosing, std::vector<std::string> types,
                                                               const std::string& folder, std::string chooseTitle,
                                                               Actions actions) {
    auto view = std::make_shared<DocumentChooserView>(choosing, std::move(types), std::move(chooseTitle),
                                                      std::move(actions));
    // build uses shared_from_this, which has no owner to find during construction, and goTo uses
    // the controls that build makes.
    view->build();
    // A folder that is empty or cannot be opened gives way to home; if home opens, that also
    // clears the problem line the first try left.
    if (!view->goTo(folder)) view->goHome();
    return view;
}

std::string DocumentChooserView::homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

std::string DocumentChooserView::startFolder() {
    const fs::path documents = fs::path(homeFolder()) / "Documents";
    std::error_code error;
    return fs::is_directory(documents, error) ? documents.string() : homeFolder();
}

std::vector<DocumentChooserView::Entry> DocumentChooserView::entriesOf(const std::string& folder, Choosing choosing,
                                                                       const std::vector<std::string>& types) {
    std::vector<Entry> folders, files;
    std::error_code error;
    // A folder that cannot be opened leaves the loop unentered, and a failure part way ends it
    // with the entries read so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code kind;
        // is_directory follows links, so a link to a folder is listed as a folder.
        if (it->is_directory(kind)) {
            folders.push_back({name, true});
            continue;
        }
        // Sockets, devices and broken links are neither folders nor regular files, and stay out.
        if (choosing == Choosing::folder || !it->is_regular_file(kind)) continue;
        std::string extension = it->path().extension().string();
        // The dot goes, to match the form of the types: "b.JSON" gives ".JSON", then "JSON",
        // compared as "json".
        if (!extension.empty()) extension.erase(0, 1);
        if (types.empty() || std::find(types.begin(), types.end(), chooserLowerCased(extension)) != types.end())
            files.push_back({name, false});
    }
    const auto byName = [](const Entry& a, const Entry& b) {
        const auto la = chooserLowerCased(a.name), lb = chooserLowerCased(b.name);
        // Names that differ only in case fall back to byte order, so "B" comes before "b" whatever
        // order the disk lists them in.
        return la != lb ? la < lb : a.name < b.name;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

void DocumentChooserView::build() {
    setBackgroundColor(UIDarkStyle::surface);
    // The buttons' handlers hold the chooser weakly: it owns the buttons, so a strong pointer in a
    // handler would keep both alive for good.
    std::weak_ptr<UIView> weak = weak_from_this();

    upButton_ = chooserButton("Up");
    onChooserPress(*upButton_, weak, &DocumentChooserView::goUp);
    homeButton_ = chooserButton("Home");
    onChooserPress(*homeButton_, weak, &DocumentChooserView::goHome);
    pathField_ = std::make_shared<UITextField>();
    pathField_->setBackgroundColor(UIDarkStyle::background);
    pathField_->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(
        std::static_pointer_cast<DocumentChooserView>(shared_from_this())));

    problemLabel_ = std::make_shared<UILabel>();
    problemLabel_->setTextColor(UIDarkStyle::destructive);
    problemLabel_->setHidden(true);

    table_ = std::make_shared<UITableView>();
    table_->setRowHeight(rowHeight);
    table_->setBackgroundColor(UIDarkStyle::background);
    table_->setClipsToBounds(true);
    table_->registerCell(chooserCellIdentifier, [] { return std::make_shared<UITableViewCell>(chooserCellIdentifier); });
    auto self = std::static_pointer_cast<DocumentChooserView>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));

    cancelButton_ = chooserButton("Cancel");
    cancelButton_->addTarget([weak](UIControl&, UIEvent*) {
        auto me = std::static_pointer_cast<DocumentChooserView>(weak.lock());
        if (me && me->actions_.cancelled) me->actions_.cancelled();
    }, UIControlEvents::touchUpInside);
    chooseButton_ = chooserButton(chooseTitle_);
    chooseButton_->setBackgroundColor(UIDarkStyle::tint);
    chooseButton_->setTitleColor(UIDarkStyle::text);  // the tint would vanish on its own ground
    chooseButton_->setHidden(choosing_ != Choosing::folder);
    chooseButton_->addTarget([weak](UIControl&, UIEvent*) {
        auto me = std::static_pointer_cast<DocumentChooserView>(weak.lock());
        if (me && me->actions_.chose) me->actions_.chose(me->folder_);
    }, UIControlEvents::touchUpInside);

    for (const auto& view : std::vector<std::shared_ptr<UIView>>{upButton_, homeButton_, pathField_, problemLabel_,
                                                                  table_, cancelButton_, chooseButton_})
        addSubview(view);
    setNeedsLayout();
}

void DocumentChooserView::layoutSubviews() {
    // The bars keep their height and the list takes what is left, so Cancel stays in view at any size.
    const CGFloat width = bounds().width(), height = bounds().height();
    const CGFloat buttonHeight = barHeight - 2 * 8;
    upButton_->setFrame({chooserMargin, 8, 64, buttonHeight});
    homeButton_->setFrame({chooserMargin + 72, 8, 72, buttonHeight});
    // At the starting width of 560 the field is 560 - 24 - 152 = 384 wide and runs from 164 to
    // 548. In a narrow view it stops shrinking at 40.
    pathField_->setFrame({chooserMargin + 152, 8, std::max<CGFloat>(width - chooserMargin * 2 - 152, 40), buttonHeight});
    CGFloat top = barHeight;
    if (!problemLabel_->isHidden()) {
        problemLabel_->setFrame({chooserMargin, top, width - 2 * chooserMargin, 24});
        top += 24;
    }
    // At 560 by 460 the list runs from 52 to 408, or from 76 with the problem line. In a very
    // short view bottom stops at top, so the list's height becomes 0 and not negative.
    const CGFloat bottom = std::max(top, height - barHeight);
    table_->setFrame({0, top, width, bottom - top});
    cancelButton_->setFrame({chooserMargin, bottom + 8, 100, buttonHeight});
    // 108 past the margin is 8 past Cancel's right edge, so the two buttons do not overlap in a
    // narrow view.
    chooseButton_->setFrame({std::max<CGFloat>(width - chooserMargin - 160, chooserMargin + 108), bottom + 8, 160,
                             buttonHeight});
}

// A typed path as a full one: "~" is the home folder, and a relative path is taken from the folder shown.
static std::string chooserFullPath(const std::string& typed, const std::string& shown) {
    std::string path = typed;
    // With the home folder "/home/a", "~/Music" becomes "/home/a/Music". "~b" is not expanded and
    // counts as a relative name.
    if (path == "~" || path.rfind("~/", 0) == 0) path = DocumentChooserView::homeFolder() + path.substr(1);
    fs::path full(path);
    if (full.is_relative()) full = fs::path(shown.empty() ? DocumentChooserView::homeFolder() : shown) / full;
    // This works on the text alone, without looking at links: ".." typed in "/a/b" makes
    // "/a/b/..", then "/a/".
    full = full.lexically_normal();
    // Drops the trailing separator, "/a/" to "/a", while the root keeps its own.
    if (!full.has_filename() && full != full.root_path()) full = full.parent_path();
    return full.string();
}

bool DocumentChooserView::goTo(const std::string& path) {
    if (path.empty()) return false;
    const std::string target = chooserFullPath(path, folder_);
    // Listing it is what tells whether it can be shown.
    std::error_code error;
    fs::directory_iterator probe(target, error);
    if (error || !fs::is_directory(target, error)) {
        // A failed move leaves folder_ and entries_ as they were, so the old list stays on show
        // below the message.
        showProblem("Cannot open \u201c" + target + "\u201d");
        return false;
    }
    folder_ = target;
    // The entries must be replaced before reloadData, because the table's row count and cells are
    // read from them.
    entries_ = entriesOf(folder_, choosing_, types_);
    pathField_->setText(folder_);
    showProblem("");
    table_->reloadData();
    table_->setContentOffset({0, 0});
    return true;
}

void DocumentChooserView::goUp() {
    const fs::path current(folder_);
    // At the root the parent is the path itself, so going up does nothing.
    if (current.has_parent_path() && current.parent_path() != current) goTo(current.parent_path().string());
}

void DocumentChooserView::goHome() { goTo(homeFolder()); }

void DocumentChooserView::open(const Entry& entry) {
    // The path is built before goTo replaces the entries, as entry may be a reference into them.
    const std::string path = (fs::path(folder_) / entry.name).string();
    if (entry.isFolder) goTo(path);
    else if (actions_.chose) actions_.chose(path);
}

void DocumentChooserView::showProblem(std::string text) {
    problem_ = std::move(text);
    problemLabel_->setText(problem_);
    problemLabel_->setHidden(problem_.empty());
    // The problem line takes 24 points from the list, so showing or hiding it needs a new layout.
    setNeedsLayout();
}

std::shared_ptr<UITableViewCell> DocumentChooserView::cellForRow(UITableView& table, const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell(chooserCellIdentifier);
    if (!cell) cell = std::make_shared<UITableViewCell>(chooserCellIdentifier);
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= entries_.size()) return cell;
    const auto& entry = entries_[std::size_t(indexPath.row)];
    // A reused cell can still carry another row's look, so each property is set for both kinds of
    // entry.
    cell->setBackgroundColor(UIDarkStyle::background);
    cell->textLabel()->setText(entry.isFolder ? entry.name + "/" : entry.name);
    cell->textLabel()->setTextColor(entry.isFolder ? UIDarkStyle::tint : UIDarkStyle::text);
    cell->setAccessoryType(entry.isFolder ? UITableViewCell::AccessoryType::disclosureIndicator
                                          : UITableViewCell::AccessoryType::none);
    return cell;
}

void DocumentChooserView::didSelectRow(UITableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, false);
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= entries_.size()) return;
    // A copy: opening a folder replaces the entries.
    const Entry entry = entries_[std::size_t(indexPath.row)];
    open(entry);
}

bool DocumentChooserView::textFieldShouldReturn(UITextField& field) {
    const std::string typed = field.text().value_or("");
    field.resignFirstResponder();
    if (typed.empty()) return true;
    const std::string path = chooserFullPath(typed, folder_);
    std::error_code error;
    // Anything but an existing file goes on to goTo. When choosing a folder a typed file does too,
    // and ends as a problem line.
    if (choosing_ == Choosing::file && fs::is_regular_file(path, error)) {
        if (actions_.chose) actions_.chose(path);
        return true;
    }
    // On success goTo has already put the resolved path in the field.
    if (!goTo(typed)) field.setText(typed);  // left as typed, to be corrected
    return true;
}
