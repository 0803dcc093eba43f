#pragma once

#include "common/CLS_BasePage.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The NVR channel calculator page: how many cameras a set of recorders of
// the five sizes can take, and how many recorders of the chosen sizes a
// number of cameras needs.
class CLS_NVrChannelCalc : public CLS_BasePage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 131;
    static constexpr int kSizeCount = 5;

    explicit CLS_NVrChannelCalc(QWidget* parent);

    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;

    void CamerasFromRecorders();
    void RecordersFromCameras();

    std::int64_t LastAcceptedCount() const { return m_lastAccepted; }

private:
    struct SizeRow {
        QCheckBox* check = nullptr;
        QLineEdit* count = nullptr;
        QLabel* unit = nullptr;
    };

    void BuildControls();
    QLineEdit* NewCountEdit(int id);
    void GuardRange(QLineEdit* edit);
    void CheckDigits(QLineEdit* edit);

    std::int64_t m_lastAccepted = 0; // shared by all six count edits
    std::array<SizeRow, kSizeCount> m_sizes{};
    QLabel* m_recordersLabel = nullptr;
    QLabel* m_camerasLabel = nullptr;
    QLineEdit* m_camerasEdit = nullptr;
    QLabel* m_camerasUnit = nullptr;
    QPushButton* m_camerasButton = nullptr;
    QPushButton* m_recordersButton = nullptr;
    QLabel* m_camerasResultLabel = nullptr;
    QLabel* m_recordersResultLabel = nullptr;
    QPlainTextEdit* m_camerasResult = nullptr;
    QPlainTextEdit* m_recordersResult = nullptr;
};
