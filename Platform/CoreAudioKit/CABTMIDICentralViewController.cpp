/*
 * Shows a fixed list of sentences in a table that cannot be selected or edited. The constructor
 * sets only the title and size; loadView builds the table, registers the cell maker and names the
 * controller itself as data source, after which the table asks it for row counts and cells.
 */
#include "CABTMIDICentralViewController.h"

#include "UIDarkStyle.h"
#include "UIFont.h"
#include "UILabel.h"

namespace {
constexpr const char* cellIdentifier = "Explanation";
}  // namespace

CABTMIDICentralViewController::CABTMIDICentralViewController() {
    setTitle(listTitle);
    setPreferredContentSize(contentSize);
}

const std::vector<std::string>& CABTMIDICentralViewController::explanation() {
    // The header's contentSize is two row heights, 2 * 64 = 128, one for each sentence here;
    // adding a sentence means changing that factor too.
    static const std::vector<std::string> rows{
        "Pair Bluetooth MIDI devices in the system's Bluetooth settings.",
        "A paired device is an ordinary MIDI source: it appears with the other MIDI inputs.",
    };
    return rows;
}

std::shared_ptr<UITableView> CABTMIDICentralViewController::tableView() const {
    return std::dynamic_pointer_cast<UITableView>(viewIfLoaded());
}

void CABTMIDICentralViewController::loadView() {
    auto table = std::make_shared<UITableView>(CGRect({0, 0}, contentSize));
    table->setRowHeight(rowHeight);
    table->setAllowsSelection(false);
    table->setBackgroundColor(UIDarkStyle::surface);
    table->registerCell(cellIdentifier, [] {
        auto cell = std::make_shared<UITableViewCell>(cellIdentifier);
        cell->textLabel()->setNumberOfLines(0);
        cell->textLabel()->setFont(UIFont::systemFont(UIFont::labelFontSize - 2));
        cell->textLabel()->setTextColor(UIDarkStyle::text);
        return cell;
    });
    setView(table);
    // shared_from_this needs a controller already owned by a shared_ptr, so this cannot move into
    // the constructor.
    table->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(shared_from_this()));
}

int CABTMIDICentralViewController::numberOfRows(UITableView&, int section) {
    return section == 0 ? int(explanation().size()) : 0;
}

std::shared_ptr<UITableViewCell> CABTMIDICentralViewController::cellForRow(UITableView& table, const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell(cellIdentifier);
    const auto& rows = explanation();
    // A row outside the list leaves the cell's text as it was.
    if (cell && indexPath.row >= 0 && std::size_t(indexPath.row) < rows.size()) cell->textLabel()->setText(rows[indexPath.row]);
    return cell;
}
