#pragma once

#include <memory>
#include <string>
#include <vector>

class QMessageBox;
class QWidget;

// The question before a repair, which moves the user's files: what moves is listed under
// Details, and No, the default, leaves everything as it is.
std::unique_ptr<QMessageBox> MakeRepairQuestion(const std::vector<std::string>& moves, QWidget* parent);

// Asks it; true only on Yes.
bool RepairAgreed(const std::vector<std::string>& moves, QWidget* parent);
