// The main window's four views in one place, one shown at a time, and the
// fills of the two trees and the changes list.

#include "ui/windows/TarvikDlg.h"

void CTarvikDlg::SetUpViews()
{
    // The widgets only show models that live in m_Results, so the fill methods below go to
    // m_Results and never touch a widget.
    for (auto [tree, model] : {std::pair{m_SourceTree, &m_Results.m_SourceTree},
                               std::pair{m_SnapshotTree, &m_Results.m_SnapshotTree}}) {
        tree->setModel(model);
        tree->setIconSize(m_ImageList.GetIconSize());
    }
    SetUpReportList(m_ChangesList, &m_Results.m_ChangesList);
    QList<QIcon> icons;
    // Icons are appended in image list order, so an icon's place in the list equals its image
    // index; skipping one would shift all later ones.
    for (int image = 0; image < m_ImageList.GetImageCount(); ++image)
        icons.append(m_ImageList.GetIcon(image));
    m_Results.SetIcons(icons);
}

void CTarvikDlg::ShowView(int id)
{
    // Each call sets all four views, so the earlier one is hidden without being remembered; an id
    // outside the list would hide them all.
    for (const int view : {IDC_INFO_LIST, IDC_CHANGES_LIST, IDC_SOURCE_TREE, IDC_SNAPSHOT_TREE})
        GetDlgItem(view)->setVisible(view == id);
}

void CTarvikDlg::OnViewInfo() { ShowView(IDC_INFO_LIST); }

void CTarvikDlg::OnViewSnapshot() { ShowView(IDC_SNAPSHOT_TREE); }

void CTarvikDlg::OnViewSource() { ShowView(IDC_SOURCE_TREE); }

void CTarvikDlg::OnViewChanges() { ShowView(IDC_CHANGES_LIST); }

void CTarvikDlg::OnTree() { FillSourceTree(); }

void CTarvikDlg::FillSourceTree() { m_Results.FillSourceTree(); }

void CTarvikDlg::FillSnapshotTree() { m_Results.FillSnapshotTree(); }

void CTarvikDlg::FillChangesList() { m_Results.FillChangesList(); }
