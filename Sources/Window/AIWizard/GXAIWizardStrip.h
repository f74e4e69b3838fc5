#pragma once

#include "Sources/Controls/GXTemplatesCollectionView.h"

#include <QObject>

class GXAIWizardWindow;

// The history strip's data source and delegate: one section of one item per
// history entry of the wizard, the items made and filled by the wizard.
class GXAIWizardStripSource : public QObject,
                              public GXTemplatesCollectionViewDataSource,
                              public GXTemplatesCollectionViewDelegate
{
public:
    explicit GXAIWizardStripSource(GXAIWizardWindow& wizard);

    int numberOfSections(GXTemplatesCollectionView* view) override;
    int numberOfItemsInSection(GXTemplatesCollectionView* view, int section) override;
    QWidget* itemForIndexPath(GXTemplatesCollectionView* view, const GXIndexPath& path) override;
    QSizeF sizeForItem(GXTemplatesCollectionView* view, const GXIndexPath& path, const QSizeF& layoutSize) override;
    QSizeF referenceSizeForFooter(GXTemplatesCollectionView* view, int section, const QSizeF& layoutSize) override;

    int implementedCalls() const override { return DidCompleteLayout | DidSelectItems; }
    void collectionViewDidCompleteLayout(GXTemplatesCollectionView* view) override;
    void collectionViewDidSelectItems(GXTemplatesCollectionView* view, bool same, const QSet<GXIndexPath>& paths) override;

private:
    GXAIWizardWindow& m_wizard;
};
