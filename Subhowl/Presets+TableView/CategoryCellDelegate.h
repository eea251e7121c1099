#pragma once

// What a bank row's buttons ask of its screen.
class CategoryCellDelegate {
public:
    virtual ~CategoryCellDelegate() = default;
    virtual void shareCategory() = 0;
    virtual void editCategory() = 0;
};
