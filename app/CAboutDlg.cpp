/*
 * Builds the About dialog in the current language: an icon beside a column of labels for product,
 * version, notice and licence, a documentation link and an OK button. Labels that are looked up by
 * control id get one through TaggedLabel. Activating the link calls OpenDocumentation, which shows
 * a warning naming the URL when nothing opens it.
 */
#include "app/CAboutDlg.h"

#include "common/BuildSettings.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr unsigned kTxtAboutTitle = 101;
constexpr unsigned kTxtProduct = 284;
constexpr unsigned kTxtVersion = 4600;
constexpr unsigned kTxtNotice = 4601;
constexpr unsigned kTxtLicence = 4625;
constexpr unsigned kTxtNoBrowser = 4614;
constexpr unsigned kTxtNote = 40032;
constexpr unsigned kTxtDocumentation = 48014;

// Creates a label owned by parent and sets its control id in one expression, so it can be added to
// a layout inline.
QLabel* TaggedLabel(QWidget* parent, int id, const QString& text)
{
    auto* label = new QLabel(text, parent);
    SetControlId(label, id);
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(kDialogId));
    setWindowTitle(GetText(kTxtAboutTitle));
    auto* root = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/res/quellmark.png")).pixmap(48, 48));
    root->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->addWidget(TaggedLabel(this, kLblProduct, GetText(kTxtProduct)));
    column->addWidget(
        TaggedLabel(this, kLblVersion, GetText(kTxtVersion) + QString::fromLatin1(BuildSettings::kVersion)));
    column->addWidget(new QLabel(GetText(kTxtNotice), this));
    column->addWidget(new QLabel(GetText(kTxtLicence), this));
    const QString url = QString::fromLatin1(BuildSettings::kDocumentationUrl);
    QLabel* link =
        TaggedLabel(this, kLblDocumentation,
                    QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), GetText(kTxtDocumentation)));
    // Opening external links is not switched on, so activation only emits linkActivated and the
    // URL opens through OpenDocumentation.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setAccessibleName(GetText(kTxtDocumentation));
    link->setToolTip(url);
    connect(link, &QLabel::linkActivated, this, [this] { OpenDocumentation(this); });
    column->addWidget(link);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), kBtnOk);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);
    root->addLayout(column);
}

void CAboutDlg::OpenDocumentation(QWidget* parent)
{
    const QString url = QString::fromLatin1(BuildSettings::kDocumentationUrl);
    // When no opener accepts the URL, the warning appends the URL to its text so the address can
    // still be read.
    if (!Prompt::OpenUrl(url))
        Prompt::Message(parent, GetText(kTxtNoBrowser) + url, GetText(kTxtNote), QMessageBox::Warning);
}
