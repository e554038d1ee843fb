#pragma once

class FileDialogs;
class ImagePicker;
class DatePicker;
class ShareSheet;

/// The facilities that need a person, as one bundle handed to screens and services.
/// Any of them may be missing (null) when it could not be set up.
struct Platform
{
    FileDialogs* fileDialogs = nullptr;
    ImagePicker* imagePicker = nullptr;
    DatePicker* datePicker = nullptr;
    ShareSheet* shareSheet = nullptr;
};
