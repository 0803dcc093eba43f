/*
 * A line edit that accepts only dotted IPv4 text while it is typed, through a validator that lets
 * partial input through as intermediate, and that converts between the text and four integers.
 */
#include "common/CIpAddressEdit.h"

#include <QStringList>
#include <QValidator>

namespace {

class Ipv4Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        const QStringList fields = input.split(u'.');
        // More than three points can never become an address.
        if (fields.size() > 4)
            return Invalid;
        bool complete = fields.size() == 4;
        for (const QString& field : fields) {
            if (field.size() > 3)
                return Invalid;
            for (QChar c : field)
                if (c < u'0' || c > u'9')
                    return Invalid;
            if (field.isEmpty())
                complete = false;
            else if (field.toInt() > 255)
                return Invalid;
        }
        return complete ? Acceptable : Intermediate;
    }
};

} // namespace

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new Ipv4Validator(this));
    // 15 is the longest address: four three-digit fields and three points.
    setMaxLength(15);
    // Room for 255.255.255.255 in the current font.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 16);
}

int CIpAddressEdit::GetAddress(std::array<int, 4>& octets) const
{
    const QStringList fields = text().split(u'.');
    int filled = 0;
    for (int i = 0; i < 4; ++i) {
        const QString field = i < fields.size() ? fields[i] : QString();
        octets[static_cast<size_t>(i)] = field.toInt();
        filled += field.isEmpty() ? 0 : 1;
    }
    return filled;
}

void CIpAddressEdit::SetAddress(const std::array<int, 4>& octets)
{
    setText(QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]));
}

QString CIpAddressEdit::AddressText() const
{
    std::array<int, 4> octets{};
    GetAddress(octets);
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}
