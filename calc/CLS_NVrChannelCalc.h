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

    // Control ids (object names); the five recorder sizes each have a box,
    // a count field and a unit label (see the size table in the source).
    static constexpr int kLblRecorders = 1014;
    static constexpr int kLblCameras = 1019;
    static constexpr int kEditCameras = 1021;
    static constexpr int kLblCamerasUnit = 1123;
    static constexpr int kBtnCamerasFromRecorders = 1022;
    static constexpr int kBtnRecordersFromCameras = 1023;
    static constexpr int kEditCamerasResult = 1024;
    static constexpr int kEditRecordersResult = 1025;
    static constexpr int kLblCamerasResult = 1026;
    static constexpr int kLblRecordersResult = 1027;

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
