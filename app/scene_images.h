/*
 * One path constant per image, so the load table in init_scene.h and the image painter share one
 * spelling of each name. LoadSceneImages prefixes the installed tree's folder when there is one.
 * The three unused images are still loaded.
 */
#pragma once
// The images' files, relative to the working folder, by role: start-up loads
// them and tools/make_images_main.cpp paints them. Depends on nothing.

inline constexpr char kUnusedImage1[] = "Data/Image_01.bmp";
inline constexpr char kUnusedImage2[] = "Data/Image_02.bmp";
inline constexpr char kUnusedImage3[] = "Data/Image_03.bmp";
inline constexpr char kMarkerImage[] = "Data/Image_04.bmp";
inline constexpr char kFoodImage[] = "Data/Image_05.bmp";
inline constexpr char kCaffeineImage[] = "Data/Image_06.bmp";
inline constexpr char kWaterImage[] = "Data/Image_07.bmp";
inline constexpr char kWallImage[] = "Data/Image_08.bmp";
inline constexpr char kFridgeImage[] = "Data/Image_09.bmp";
inline constexpr char kBedImage[] = "Data/Image_10.bmp";
inline constexpr char kSinkImage[] = "Data/Image_11.bmp";
// The numbering does not follow the table's roles: the player's file is named by role, and the
// floor takes Image_12.
inline constexpr char kPlayerImage[] = "Data/Player.bmp";
inline constexpr char kFloorImage[] = "Data/Image_12.bmp";
inline constexpr char kSkyBottomImage[] = "Data/Bottom.bmp";
inline constexpr char kSkyTopImage[] = "Data/Top.bmp";
inline constexpr char kSkyLeftImage[] = "Data/Left.bmp";
inline constexpr char kSkyFrontImage[] = "Data/Front.bmp";
inline constexpr char kSkyRightImage[] = "Data/Right.bmp";
inline constexpr char kSkyBackImage[] = "Data/Back.bmp";
