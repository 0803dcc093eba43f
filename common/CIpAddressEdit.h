#pragma once

#include <QLineEdit>

#include <array>

// An IPv4 address field: four numbers 0..255 separated by points. Typing
// anything else is refused; a field left blank reads as 0.
class CIpAddressEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);

    // The four numbers (blank fields 0); returns how many fields are not blank.
    int GetAddress(std::array<int, 4>& octets) const;
    void SetAddress(const std::array<int, 4>& octets);
    // "a.b.c.d" of GetAddress.
    QString AddressText() const;
};
