#pragma once
// Empty type-definition bases of the text classes: they hold no data and no
// virtual operation, and mark the classes that share the text constants.

class QanZStringTypeDefine {};

class QanZUnicodeTypeDefine : public QanZStringTypeDefine {};
