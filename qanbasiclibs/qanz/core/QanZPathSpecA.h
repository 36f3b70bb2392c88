#pragma once
// The one operation through which code below the system layer gets a storage
// for a file path without knowing the system layer.
class QanZStorage;

class QanZPathSpecA {
public:
    QanZPathSpecA() = default;
    QanZPathSpecA(const QanZPathSpecA&) = default;
    QanZPathSpecA& operator=(const QanZPathSpecA&) = default;
    virtual ~QanZPathSpecA() = default;

    // A new storage for the path, not yet opened (the caller owns it); null
    // when it cannot be made.
    virtual QanZStorage* NewStorage() = 0;
};
