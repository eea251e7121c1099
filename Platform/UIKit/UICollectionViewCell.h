/*
 * Holds a cell's views and selection flag; the background setters and setSelected just record the
 * change and request layout, and layoutSubviews then inserts or removes the backgrounds.
 */
#pragma once

#include <memory>
#include <string>

#include "UIView.h"

// A cell of a grid: a content view over an optional background and a selected background shown while selected.
class UICollectionViewCell : public UIView {
public:
    explicit UICollectionViewCell(const CGRect& frame = CGRect::zero());

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    std::shared_ptr<UIView> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> v);
    std::shared_ptr<UIView> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<UIView> v);

    // Does nothing here: selection and views stay as they were unless an override resets them.
    virtual void prepareForReuse() {}
    // layoutSubviews asks this rather than reading selected_, so an override decides whether the
    // selected background shows.
    virtual bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);

    void layoutSubviews() override;

private:
    std::string reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIView> selectedBackgroundView_;
    bool selected_ = false;
};
