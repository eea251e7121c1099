#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UITableView.h"
#include "UIViewController.h"

// The system's list of Bluetooth MIDI devices, as a table. On Linux devices are paired in the desktop's Bluetooth
// settings, after which they are ordinary MIDI sources; the table says so, and connects nothing itself.
class CABTMIDICentralViewController : public UIViewController, public UITableViewDataSource {
public:
    static constexpr const char* listTitle = "Bluetooth MIDI";
    static constexpr CGFloat rowHeight = 64;
    static constexpr CGSize contentSize{380, 2 * rowHeight};

    CABTMIDICentralViewController();

    // The rows the table shows, one sentence each.
    static const std::vector<std::string>& explanation();
    // The table, once the view is loaded.
    std::shared_ptr<UITableView> tableView() const;

    void loadView() override;
    int numberOfRows(UITableView&, int section) override;
    std::shared_ptr<UITableViewCell> cellForRow(UITableView& table, const IndexPath& indexPath) override;
    bool canEditRow(UITableView&, const IndexPath&) override { return false; }
};
