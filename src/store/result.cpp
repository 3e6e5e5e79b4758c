#include "store/result.h"

#include <cerrno>
#include <cstring>

QString systemReason(int errnum) {
    // The reasons a failed save meets most, in the program's own language
    // whatever the system's is; the rest as the system words them.
    switch (errnum) {
    case ENOSPC:
        return QString::fromUtf8("ディスクの空き容量が足りません。");
    case EDQUOT:
        return QString::fromUtf8("ディスクの使用量が上限に達しています。");
    case EFBIG:
        return QString::fromUtf8("ファイルが大きすぎます。");
    case EROFS:
        return QString::fromUtf8("読み取り専用のファイルシステムです。");
    case EACCES:
    case EPERM:
        return QString::fromUtf8("アクセスが許可されていません。");
    case EIO:
        return QString::fromUtf8("ディスクの読み書きでエラーが発生しました。");
    default:
        return QString::fromLocal8Bit(std::strerror(errnum));
    }
}
