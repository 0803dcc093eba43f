#include "discovery/CLS_LanProbe.h"

#include "app/CQuellmarkDlg.h"
#include "batch/CLS_StartBatchSet.h"
#include "common/CDataTipListCtrl.h"
#include "common/CIpAddressEdit.h"
#include "common/CommonFun.h"
#include "common/GridLineDelegate.h"
#include "common/GuiDispatch.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "common/TextFile.h"
#include "devices/LanProbeSdk.h"
#include "discovery/BatchIpAllocator.h"
#include "discovery/CsvFormat.h"
#include "discovery/DeviceAddressing.h"
#include "discovery/DeviceListRows.h"
#include "discovery/DeviceNameTables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QToolTip>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

std::mutex CLS_LanProbe::s_resultMutex;
CLS_LanProbe* CLS_LanProbe::s_resultPage = nullptr;

namespace {

constexpr int kRecordRole = Qt::UserRole + 1;
const QColor kConflictColour(255, 0, 0);

QByteArray Bytes(const QString& text)
{
    return text.toUtf8();
}

// The title every message box of this page carries unless it names another.
QString NoteCaption()
{
    return GetText(40032);
}

QString ApplicationTitle()
{
    return GetText(284);
}

} // namespace

CLS_LanProbe::CLS_LanProbe(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    setObjectName(QString::number(kTemplateId));
    m_addressInUse = [](const QString& address) { return IsAddressInUse(address); };
    m_pause = [](int ms) { WaitWithMessages(nullptr, ms); };
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CLS_LanProbe::OnRefreshTimer);

    BuildControls();
    m_sortState.list = m_list;
    m_sortState.numericColumns = DeviceListRows::NumericColumns();
    ApplyTexts();
    DeviceNameTables::FillModelNames();
    DeviceNameTables::FillDeviceTypeNames();
    SetupBoxes();
    if (LanProbe().SetCommonNotify) {
        {
            std::lock_guard lock(s_resultMutex);
            s_resultPage = this;
        }
        LanProbe().SetCommonNotify(LANPROBE_NOTIFY_RESULT, &CLS_LanProbe::OnOperationResult);
    }
    m_progress = std::make_unique<CLS_StartBatchSet>(this);
    connect(m_progress.get(), &CLS_StartBatchSet::stopRequested, this, &CLS_LanProbe::OnStopRequested);
    Refresh();
}

CLS_LanProbe::~CLS_LanProbe()
{
    std::lock_guard lock(s_resultMutex);
    if (s_resultPage == this)
        s_resultPage = nullptr;
}

QLabel* CLS_LanProbe::Label(int id)
{
    auto* label = new QLabel(this);
    SetControlId(label, id);
    m_controls.insert(id, label);
    label->installEventFilter(this);
    return label;
}

QLineEdit* CLS_LanProbe::Field(int id)
{
    auto* edit = new QLineEdit(this);
    SetControlId(edit, id);
    m_controls.insert(id, edit);
    edit->installEventFilter(this);
    return edit;
}

QPushButton* CLS_LanProbe::Button(int id)
{
    auto* button = new QPushButton(this);
    SetControlId(button, id);
    button->setAutoDefault(false);
    m_controls.insert(id, button);
    button->installEventFilter(this);
    return button;
}

void CLS_LanProbe::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    AddOptionBar(root);
    AddDeviceList(root);
    AddDeviceFields(root);
    ConnectControls();
}

void CLS_LanProbe::AddOptionBar(QVBoxLayout* root)
{
    auto* bar = new QHBoxLayout;
    m_selectAllBox = new QCheckBox(this);
    SetControlId(m_selectAllBox, 1106);
    m_onvifBox = new QCheckBox(this);
    SetControlId(m_onvifBox, 1107);
    m_typeBox = new QComboBox(this);
    SetControlId(m_typeBox, 1038);
    m_typeBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_cardBox = new QComboBox(this);
    SetControlId(m_cardBox, 1033);
    m_cardBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_cardBox->setMinimumContentsLength(12);
    bar->addWidget(m_selectAllBox);
    bar->addSpacing(12);
    bar->addWidget(m_onvifBox);
    bar->addStretch(1);
    bar->addWidget(Label(1037));
    bar->addWidget(m_typeBox);
    bar->addSpacing(12);
    bar->addWidget(Label(1036));
    bar->addWidget(m_cardBox);
    bar->addSpacing(12);
    bar->addWidget(Button(1011));
    bar->addWidget(Button(1108));
    root->addLayout(bar);
}

void CLS_LanProbe::AddDeviceList(QVBoxLayout* root)
{
    m_list = new CDataTipListCtrl(this);
    SetControlId(m_list, 1114);
    m_list->setColumnCount(DeviceListRows::kColumnCount);
    m_list->setItemDelegate(new GridLineDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(false);
    m_list->header()->setStretchLastSection(false);
    root->addWidget(m_list, 1);
}

// The clicked device's fields and the network change buttons.
void CLS_LanProbe::AddDeviceFields(QVBoxLayout* root)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    auto place = [grid](int row, int column, QWidget* label, QWidget* field) {
        grid->addWidget(label, row, column * 2, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(field, row, column * 2 + 1);
    };
    QLabel* heading = Label(1002);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid->addWidget(heading, 0, 0, 1, 2, Qt::AlignLeft);

    place(1, 0, Label(1003), Field(1010));
    place(1, 1, Label(1006), Field(1020));
    place(1, 2, Label(1031), Field(1029));
    place(1, 3, Label(1019), Field(1027));
    place(2, 0, Label(1007), Field(1021));
    place(2, 1, Label(1014), Field(1022));
    place(2, 2, Label(1015), Field(1023));
    grid->addWidget(Button(1032), 2, 8);
    place(3, 0, Label(1004), Field(1012));
    place(3, 1, Label(1016), Field(1024));
    place(3, 2, Label(1017), Field(1025));
    place(3, 3, Label(1018), Field(1026));
    grid->addWidget(Button(1034), 3, 8);
    place(4, 0, Label(1039), Field(1109));
    grid->addWidget(Button(1110), 4, 2, 1, 2, Qt::AlignLeft);
    grid->addWidget(Button(1035), 4, 8);

    m_crossStart = new CIpAddressEdit(this);
    SetControlId(m_crossStart, 1147);
    m_crossEnd = new CIpAddressEdit(this);
    SetControlId(m_crossEnd, 1148);
    m_crossEnd->setEnabled(false);
    auto* cross = new QHBoxLayout;
    cross->addWidget(m_crossStart);
    cross->addWidget(new QLabel(QStringLiteral("-"), this));
    cross->addWidget(m_crossEnd);
    cross->addStretch(1);
    grid->addWidget(Label(1005), 5, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addLayout(cross, 5, 1, 1, 5);
    grid->addWidget(Button(1121), 5, 8);
    for (int column : {1, 3, 5, 7})
        grid->setColumnStretch(column, 1);
    root->addLayout(grid);

    // Fields that show the device only.
    for (int id : {1010, 1020})
        m_controls[id]->setEnabled(false);
    static_cast<QLineEdit*>(m_controls[1029])->setReadOnly(true);
    m_controls[1027]->setEnabled(false);
    m_controls[1027]->hide();
    m_controls[1019]->hide(); // the model field it names is hidden
    m_controls[1109]->setToolTip(QString());
}

void CLS_LanProbe::ConnectControls()
{
    connect(m_selectAllBox, &QCheckBox::clicked, this, &CLS_LanProbe::SelectAll);
    connect(m_onvifBox, &QCheckBox::clicked, this, &CLS_LanProbe::Refresh);
    connect(m_typeBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        m_typeFilter = index - 1;
        Refresh();
    });
    connect(m_cardBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &CLS_LanProbe::Refresh);
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { FillFieldsFromRow(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QTreeWidget::itemChanged, this, &CLS_LanProbe::OnItemChanged);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CLS_LanProbe::ShowContextMenu);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortListByColumn(column, m_sortState);
        m_list->header()->setSortIndicatorShown(true);
        m_list->header()->setSortIndicator(column, m_sortState.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    for (int id : {1021, 1022, 1023}) {
        auto* edit = static_cast<QLineEdit*>(m_controls[id]);
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { OnPortTextChanged(edit); });
    }
    connect(m_crossStart, &QLineEdit::textChanged, this, &CLS_LanProbe::OnCrossSegmentStartChanged);
    const std::pair<int, void (CLS_LanProbe::*)()> actions[] = {
        {1011, &CLS_LanProbe::Refresh},         {1108, &CLS_LanProbe::Export},
        {1032, &CLS_LanProbe::ModifyPort},      {1034, &CLS_LanProbe::BatchModifyIp},
        {1035, &CLS_LanProbe::RebootDevice},    {1110, &CLS_LanProbe::RecoverPassword},
        {1121, &CLS_LanProbe::SetCrossSegment},
    };
    for (const auto& [id, action] : actions)
        connect(static_cast<QPushButton*>(m_controls[id]), &QPushButton::clicked, this, action);
}

void CLS_LanProbe::SetupBoxes()
{
    const QSignalBlocker typeBlock(m_typeBox);
    const QSignalBlocker cardBlock(m_cardBox);
    m_typeBox->clear();
    for (int code = 0; code < DeviceNameTables::kTypeCount; ++code)
        m_typeBox->addItem(GetDeviceTypeName(code));
    m_typeBox->insertItem(0, GetText(3036));
    m_typeBox->setCurrentIndex(0);
    m_typeFilter = -1;

    m_cardBox->clear();
    if (LanProbe().GetNetInterface)
        for (int index = 0;; ++index) {
            const char* name = LanProbe().GetNetInterface(index);
            if (!name)
                break;
            m_cardBox->addItem(QString::fromUtf8(name));
        }
    m_cardBox->insertItem(0, GetText(3027));
    m_cardBox->setCurrentIndex(0);
}

void CLS_LanProbe::RefreshTexts(int)
{
    ApplyTexts();
}

void CLS_LanProbe::ApplyTexts()
{
    static const std::pair<int, unsigned> captions[] = {
        {1106, 3012}, {1107, 3013}, {1006, 3001}, {1003, 3002}, {1005, 3002}, {1016, 3003}, {1017, 3004},
        {1018, 3005}, {1002, 3014}, {1004, 3015}, {1007, 3007}, {1014, 3008}, {1015, 3010}, {1019, 3011},
        {1032, 3016}, {1034, 3017}, {1035, 3018}, {1037, 3009}, {1036, 3019}, {1011, 2013}, {1108, 3021},
        {1039, 3022}, {1110, 3023}, {1121, 295},  {1031, 3024},
    };
    for (const auto& [id, text] : captions) {
        QWidget* control = id == 1106 ? m_selectAllBox : id == 1107 ? m_onvifBox : m_controls.value(id);
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(GetText(text));
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(GetText(text));
    }
    for (QComboBox* box : {m_typeBox, m_cardBox}) {
        if (box->count() == 0)
            continue;
        const QSignalBlocker block(box);
        const int selected = box->currentIndex() < 0 ? 0 : box->currentIndex();
        box->setItemText(0, GetText(box == m_typeBox ? 3036 : 3027));
        box->setCurrentIndex(selected);
    }
    QStringList titles;
    for (unsigned text : DeviceListRows::kTitleTexts)
        titles << GetText(text);
    m_list->setHeaderLabels(titles);
    SizeColumns(titles);
}

// Wide enough for the title in the current language and for a whole MAC or
// IPv4 address in the list's font.
void CLS_LanProbe::SizeColumns(const QStringList& titles)
{
    const QFontMetrics titleMetrics(m_list->header()->font());
    const QFontMetrics cellMetrics(m_list->font());
    for (int column = 0; column < DeviceListRows::kColumnCount; ++column) {
        int width = qMax(DeviceListRows::kWidths[static_cast<size_t>(column)],
                         titleMetrics.horizontalAdvance(titles[column]) + 24);
        if (column == DeviceListRows::kColMac)
            width = qMax(width, cellMetrics.horizontalAdvance(QStringLiteral("DD:DD:DD:DD:DD:DD")) + 16);
        else if (column >= DeviceListRows::kColIp && column <= DeviceListRows::kColDns)
            width = qMax(width, cellMetrics.horizontalAdvance(QStringLiteral("255.255.255.255")) + 16);
        m_list->header()->resizeSection(column, width);
    }
}

QString CLS_LanProbe::EnterIeCaption()
{
    return LanguageManager::Instance().Language() == kLangIdEnglish ? QStringLiteral("Enter IE")
                                                                    : QStringLiteral("进入网页");
}

void CLS_LanProbe::Refresh()
{
    LanProbeSdk& sdk = LanProbe();
    if (sdk.SetNetInterface) {
        sdk.SetNetInterface(m_cardBox->count() - 1);
        m_pause(100);
        sdk.SetNetInterface(m_cardBox->currentIndex() - 1);
    }
    ClearList();
    if (!m_onvifBox->isChecked()) {
        m_refreshTimer.start(kRefreshDelayMs);
        return;
    }
    m_progress->SetTexts(GetText(2000), GetText(3020));
    m_progress->show();
    m_refreshTimer.start(kOnvifRefreshDelayMs);
}

void CLS_LanProbe::OnRefreshTimer()
{
    m_progress->hide();
    m_refreshTimer.stop();
    if (m_onvifBox->isChecked())
        ClearList();
    BuildList();
}

void CLS_LanProbe::OnStopRequested()
{
    m_refreshTimer.stop();
}

void CLS_LanProbe::ClearList()
{
    m_list->clear();
    m_snapshot.clear();
    m_selectAllBox->setChecked(false);
}

void CLS_LanProbe::BuildList()
{
    DiscoveryEngine& engine = DiscoveryEngine::Instance();
    int count = 0;
    engine.GetDeviceCount(&count);
    std::vector<DeviceRecord> devices(static_cast<size_t>(count));
    const int copied = count > 0 ? engine.CopyDevices(devices.data(), count) : 0;
    devices.resize(static_cast<size_t>(qMax(0, copied)));
    BuildList(devices);
}

void CLS_LanProbe::BuildList(const std::vector<DeviceRecord>& devices)
{
    ClearList();
    m_snapshot.reserve(devices.size());
    for (const DeviceRecord& record : devices)
        if (DeviceListRows::IsShown(record, m_typeFilter, m_onvifBox->isChecked()))
            m_snapshot.push_back(record);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_snapshot.size()));
    for (size_t i = 0; i < m_snapshot.size(); ++i) {
        DeviceRecord& record = m_snapshot[i];
        record.rowIndex = static_cast<int>(i);
        auto* item = new QTreeWidgetItem(DeviceListRows::RowTexts(record, static_cast<int>(i) + 1));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(&record)));
        if (DeviceListRows::IsConflict(record))
            for (int column = 0; column < DeviceListRows::kColumnCount; ++column)
                item->setForeground(column, kConflictColour);
        items << item;
    }
    m_list->addTopLevelItems(items);
    if (!items.isEmpty()) {
        m_list->setCurrentItem(items.first());
        FillFieldsFromRow(0);
    }
}

const DeviceRecord* CLS_LanProbe::RecordOfRow(int row) const
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? reinterpret_cast<const DeviceRecord*>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

void CLS_LanProbe::FillFieldsFromRow(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item || item->text(0).isEmpty())
        return;
    using R = DeviceListRows;
    const std::pair<int, int> fields[] = {
        {1020, R::kColMac},      {1010, R::kColIp},        {1012, R::kColIp},          {1024, R::kColMask},
        {1025, R::kColGateway},  {1026, R::kColDns},       {1021, R::kColServicePort}, {1022, R::kColClientPort},
        {1023, R::kColHttpPort}, {1029, R::kColFactoryId}, {1027, R::kColModel},
    };
    for (const auto& [id, column] : fields)
        static_cast<QLineEdit*>(m_controls[id])->setText(item->text(column));
}

void CLS_LanProbe::SelectAll()
{
    m_selectingAll = true;
    const Qt::CheckState state = m_selectAllBox->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        m_list->topLevelItem(row)->setCheckState(0, state);
    m_selectingAll = false;
}

void CLS_LanProbe::OnItemChanged(QTreeWidgetItem*, int)
{
    if (m_selectingAll)
        return;
    const int rows = m_list->topLevelItemCount();
    m_selectAllBox->setChecked(rows > 0 && CheckedRowCount() == rows);
}

int CLS_LanProbe::CheckedRowCount() const
{
    int checked = 0;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        checked += m_list->topLevelItem(row)->checkState(0) == Qt::Checked ? 1 : 0;
    return checked;
}

void CLS_LanProbe::ShowContextMenu(const QPoint& position)
{
    if (m_list->selectedItems().isEmpty())
        return;
    QMenu menu(this);
    menu.addAction(EnterIeCaption(), this, &CLS_LanProbe::OpenDeviceWebPage);
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

void CLS_LanProbe::OpenDeviceWebPage()
{
    int first = -1;
    for (QTreeWidgetItem* item : m_list->selectedItems()) {
        const int row = m_list->indexOfTopLevelItem(item);
        if (first < 0 || row < first)
            first = row;
    }
    if (first < 0)
        return;
    const QString url = DeviceAddressing::WebPageUrl(m_list->topLevelItem(first)->text(DeviceListRows::kColIp));
    if (!url.isEmpty())
        Prompt::OpenUrl(url);
}

void CLS_LanProbe::OnPortTextChanged(QLineEdit* edit)
{
    if (IsAllDigits(edit->text())) {
        m_lastIntegerText[edit] = edit->text();
        return;
    }
    Prompt::Message(this, GetText(250), ApplicationTitle());
    edit->setText(m_lastIntegerText.value(edit)); // the refused text is put back
}

void CLS_LanProbe::Export()
{
    QString path = Prompt::SaveFileName(this, GetText(3021), QStringLiteral("csv files(*.csv)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    TextFile& file = TextFile::Instance();
    if (file.Open(0, path) != 0)
        return;
    QStringList titles;
    for (int column = 0; column < m_list->columnCount(); ++column)
        titles << m_list->headerItem()->text(column).left(80);
    file.WriteLine(Bytes(CsvFormat::Line(titles)));
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        QStringList texts;
        for (int column = 0; column < m_list->columnCount(); ++column)
            texts << item->text(column);
        file.WriteLine(Bytes(CsvFormat::Line(texts)));
    }
    file.Close();
}

void CLS_LanProbe::OnOperationResult(void* record)
{
    if (!record)
        return;
    std::int32_t status = 0;
    std::memcpy(&status, static_cast<const char*>(record) + offsetof(OperationResultInfo, result), sizeof status);
    std::lock_guard lock(s_resultMutex);
    if (CLS_LanProbe* page = s_resultPage)
        GuiDispatch::Post(page, [page, status] { page->ShowOperationResult(status); });
}

void CLS_LanProbe::ShowOperationResult(int status)
{
    Prompt::Message(this, GetText(status == 0 ? 254 : 1043), NoteCaption());
}

void CLS_LanProbe::Note(const QString& text)
{
    Prompt::Message(this, text, NoteCaption());
}

bool CLS_LanProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* control = qobject_cast<QWidget*>(watched);
        if (control && IsTextCutOff(control)) {
            // A cut-off caption or field text shows whole in the tooltip.
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), CaptionOf(control), control);
            return true;
        }
    }
    return CLS_BasePage::eventFilter(watched, event);
}

// --- Network changes by MAC -------------------------------------------------

bool CLS_LanProbe::RefuseUnlessOneChecked()
{
    const int checked = CheckedRowCount();
    if (checked == 0) {
        Note(GetText(294));
        return true;
    }
    if (checked > 1) {
        Note(GetText(40091));
        return true;
    }
    return false;
}

QString CLS_LanProbe::FieldText(int id) const
{
    return static_cast<QLineEdit*>(m_controls.value(id))->text();
}

void CLS_LanProbe::ModifyPort()
{
    if (RefuseUnlessOneChecked())
        return;
    const QString name = FieldText(1012);
    const QString mac = FieldText(1020);
    const QString operation = GetText(3016);
    if (mac.isEmpty()) {
        WriteLogEntry(kLogFail, name, operation, errno);
        return;
    }
    const int servicePort = DeviceAddressing::ReadInteger(FieldText(1021));
    const int clientPort = DeviceAddressing::ReadInteger(FieldText(1022));
    const int httpPort = DeviceAddressing::ReadInteger(FieldText(1023));
    if (!IsInRange(servicePort, 1000, 45000) || !IsInRange(clientPort, 1000, 45000)) {
        WriteLogEntry(kLogFail, name, operation, errno);
        Note(GetText(IsInRange(servicePort, 1000, 45000) ? 3008 : 3007) + GetText(217));
        return;
    }
    if (!IsInRange(httpPort, 80, 65535)) {
        Note(GetText(3010) + GetText(289));
        return;
    }
    if (!Prompt::Question(this, GetText(290), NoteCaption()))
        return;
    LanProbeSdk& sdk = LanProbe();
    const int result = sdk.ChangePort ? sdk.ChangePort(Bytes(mac).constData(), servicePort, clientPort, httpPort) : 0;
    if (result != 1) {
        WriteLogEntry(kLogFail, name, operation, errno);
        return;
    }
    WriteLogEntry(kLogSucc, name, operation, errno);
    WriteLogEntry(kLogSucc, name, GetText(291), errno);
}

void CLS_LanProbe::BatchModifyIp()
{
    if (CheckedRowCount() == 0) {
        Note(GetText(294));
        return;
    }
    if (!Prompt::Question(this, GetText(40100), GetText(226)))
        return;
    const QString operation = GetText(3017);
    if (FieldText(1010).isEmpty() || FieldText(1020).isEmpty()) {
        WriteLogEntry(kLogFail, QString(), operation, errno);
        return;
    }
    BatchIpAllocator::Settings settings{FieldText(1012), FieldText(1024), FieldText(1025), FieldText(1026),
                                        CQuellmarkDlg::GetCurrentPassword()};
    // 0.x.x.x passes the consistency test together with gateway 0.0.0.0, but
    // is no address a device can be given.
    quint32 begin = 0;
    if (CheckIpMaskGateway(settings.beginIp, settings.mask, settings.gateway) != 0 ||
        !ParseIpv4(settings.beginIp, &begin) || (begin >> 24) == 0) {
        WriteLogEntry(kLogFail, QString(), operation, errno);
        Note(GetText(218));
        return;
    }
    QVector<BatchIpAllocator::Device> devices;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked)
            devices.push_back({item->text(DeviceListRows::kColMac), item->text(DeviceListRows::kColIp)});
    }
    BatchIpAllocator::Hooks hooks;
    hooks.isInUse = m_addressInUse;
    hooks.confirmAddress = [this](const QString& address) {
        return Prompt::Question(this, GetText(293) + address + u',' + GetText(1067), NoteCaption());
    };
    hooks.sendBlock = [](DeviceNetConfigBlock& block) {
        LanProbeSdk& sdk = LanProbe();
        return sdk.SetDevConfig ? sdk.SetDevConfig(0, &block, static_cast<int>(sizeof block)) : 0;
    };
    hooks.pause = m_pause;
    BatchIpAllocator(settings, hooks).Run(devices);
}

void CLS_LanProbe::RebootDevice()
{
    if (CheckedRowCount() > 1) {
        Note(GetText(40091));
        return;
    }
    if (!Prompt::Question(this, GetText(40092), NoteCaption()))
        return;
    const QString mac = FieldText(1020);
    if (!mac.isEmpty() && LanProbe().RebootServer)
        LanProbe().RebootServer(Bytes(mac).constData());
}

void CLS_LanProbe::RecoverPassword()
{
    if (CheckedRowCount() > 1) {
        Note(GetText(40091));
        return;
    }
    const QString code = FieldText(1109);
    if (code.isEmpty() || code.size() > kMaxRecoveryCodeLength) {
        Note(GetText(219));
        return;
    }
    const QString mac = FieldText(1020);
    if (LanProbe().ResetPassword)
        LanProbe().ResetPassword(Bytes(mac).constData(), Bytes(code).constData(), "");
}

void CLS_LanProbe::OnCrossSegmentStartChanged()
{
    Ipv4Octets start{};
    m_crossStart->GetAddress(start);
    m_crossEnd->SetAddress({start[0], start[1], start[2], 255});
}

void CLS_LanProbe::SetCrossSegment()
{
    Ipv4Octets start{};
    Ipv4Octets end{};
    m_crossStart->GetAddress(start);
    m_crossEnd->GetAddress(end);
    CrossSegmentRange range;
    if (!DeviceAddressing::MakeCrossSegmentRange(start, end[3], &range)) {
        Prompt::Message(this, QStringLiteral("范围超限"), ApplicationTitle());
        return;
    }
    DiscoveryEngine::Instance().SetCrossSegmentRange(&range);
    ClearList();
    QThread::msleep(static_cast<unsigned long>(m_crossSegmentSettleMs));
    Refresh();
}
