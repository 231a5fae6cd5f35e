#pragma once

#include <QListWidget>

#include <string>
#include <vector>

// Whether a file name matches a mask of glob patterns separated by ";". Letter case is ignored in ASCII,
// as the folder scan does; "*.*" matches every name.
bool matchesMask(const std::string &name, const std::string &mask);

// The preview: the files of its folder that match its mask, sorted, without folders and hidden files.
// Entering a folder makes it the process's current folder.
class TFileListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit TFileListBox(QWidget *parent = nullptr);
    ~TFileListBox() override;

    const std::string &directory() const { return m_directory; }
    // Re-reads only when the folder differs; throws std::runtime_error when it cannot be entered.
    void setDirectory(const std::string &path);
    const std::string &mask() const { return m_mask; }
    // An equal mask changes nothing.
    void setMask(const std::string &mask);
    // A folder path shows that folder; a last part holding "*" or "?" becomes the mask.
    void applyFilePath(const std::string &path);

    int itemHeight() const;
    void setItemHeight(int height);

    const std::vector<std::string> &fileNames() const { return m_fileNames; }
    void readFileNames();

protected:
    // The first showing reads the folder again: it may have changed since the list was made.
    void showEvent(QShowEvent *event) override;

private:
    class ItemHeightDelegate;

    std::string m_directory;
    std::string m_mask = "*.*";
    std::vector<std::string> m_fileNames;
    ItemHeightDelegate *m_delegate;
    bool m_shown = false;
};
